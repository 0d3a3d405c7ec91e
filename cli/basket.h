// The basket of goods, read from the JSON goods file whenever the library asks.
#pragma once

#include "common/payment_library.h"

// The callback handed to the library: a newly allocated basket, or null. The
// library owns what it gets; nothing here keeps a reference to it.
extern "C" BasketOfGoods* LoadBasketOfGoods();
