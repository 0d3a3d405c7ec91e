/*
 * Maps the name of a request record field to its offset, width and kind, so that code holding only
 * a name from a scenario can write the right bytes. The table is built at compile time from the
 * UserAuthInt structure itself, and a compile-time walk over it proves that the entries follow the
 * record's order and leave no byte out. Lookup is a plain linear search.
 */
#include "simulator/record_fields.h"

#include "common/user_auth_int.h"

namespace drovik_sim {
namespace {

// The member's name becomes the lookup name letter for letter, so renaming a member in the
// structure also renames the key that scenarios must use.
#define TEXT(name) RecordField{#name, offsetof(UserAuthInt, name), sizeof(UserAuthInt::name), FieldKind::Text}
#define NUMBER(name) \
    RecordField{#name, offsetof(UserAuthInt, name), sizeof(UserAuthInt::name), FieldKind::Integer}

// Single chars and byte blocks are texts: a scenario gives their bytes.
constexpr RecordField kFields[] = {
    NUMBER(handle), NUMBER(abg_id), NUMBER(operType), TEXT(rfu), TEXT(pan), TEXT(expiry),
    TEXT(pay_acc), TEXT(additional_payment_data), TEXT(amount), TEXT(original_amount),
    TEXT(currency), TEXT(terminalID), TEXT(rrn), TEXT(authCode), TEXT(responseCode),
    TEXT(cardType), TEXT(date), TEXT(time), TEXT(payment_data), TEXT(data_to_print),
    TEXT(home_operator), TEXT(received_text_message), TEXT(text_message), TEXT(AID),
    TEXT(ApplicationLabel), TEXT(TVR), NUMBER(system_res), NUMBER(receiptNumber), NUMBER(Invoice),
    NUMBER(operatopn_type), TEXT(card_number), TEXT(merchant), TEXT(date_buffer),
    NUMBER(debit_number), TEXT(debit_total), TEXT(debit_clear_total), NUMBER(return_number),
    TEXT(return_total), TEXT(return_clear_total), NUMBER(butch_num), TEXT(TrAmount),
    TEXT(enc_data), TEXT(cardholder_name), TEXT(max_discount), TEXT(min_discount),
    TEXT(commission_amount), TEXT(PaymentsData), TEXT(BIN), TEXT(Hash), TEXT(Last4Digits),
    TEXT(isDiscoutedGoods), TEXT(Balance), TEXT(TraceID), TEXT(OriginalDateTime),
    NUMBER(CashRecieptNumber), TEXT(OutPutTransactionData), TEXT(TransactionID),
    TEXT(ComissionOffline), TEXT(ComissionOfflineCurrency), TEXT(ComissionAcquirer),
    TEXT(ComissionAcquirerCurrency), TEXT(ComissionIssuer), TEXT(ComissionIssuerCurrency),
    TEXT(AuthorizedAmount), TEXT(AuthorizedAmountCurrency), TEXT(HostResponseCode),
    TEXT(HostDialectName), NUMBER(CardTypeLimitation), TEXT(RequestedDiscount),
    NUMBER(PosEntryMode), TEXT(NoICCremoving), TEXT(reserved1), NUMBER(OriginOperType),
    NUMBER(LoyaltyCode), TEXT(reserved2), NUMBER(ApplicationType),
};

#undef TEXT
#undef NUMBER

// A field left out of the table would silently be unreachable; make that a build error.
constexpr bool CoversWholeRecord() {
    // `next` is the offset where the coming entry must start. With widths 4 and 2 the third entry
    // has to lie at 6; a missing or swapped entry, or padding inside the structure, breaks the
    // chain.
    std::size_t next = 0;
    for (const RecordField& field : kFields) {
        if (field.offset != next) return false;
        next += field.width;
    }
    // Catches what the loop cannot: fields missing at the end of the table.
    return next == sizeof(UserAuthInt);
}
static_assert(CoversWholeRecord(), "the field table must cover the record without gaps");

}  // namespace

// The match is exact and case-sensitive. The pointer leads into the static table, so it stays
// valid and is not to be freed.
const RecordField* FindRecordField(std::string_view name) {
    for (const RecordField& field : kFields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

}  // namespace drovik_sim
