// Only the Win32-specific side of the pickers: the system's common item dialog (the
// Vista style), for files and, with FOS_PICKFOLDERS, for folders.
#include <shobjidl.h>

#include "platform/dialog/framework.h"

namespace {

// A length of -1 makes the count include the terminator, which the final resize drops: "ab" counts
// 3 and ends as 2. A failed conversion counts 0, and the one-character string shrinks to empty.
std::wstring Wide(const std::string& text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<std::size_t>(length) : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], length);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string Narrow(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(length > 0 ? static_cast<std::size_t>(length) : 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, &narrow[0], length, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

void StartIn(IFileDialog* dialog, const std::string& folder) {
    IShellItem* item = nullptr;
    // A folder that is empty or cannot be resolved is passed over, and the dialog picks its own
    // starting place.
    if (!folder.empty() && SUCCEEDED(SHCreateItemFromParsingName(Wide(folder).c_str(), nullptr, IID_IShellItem,
                                                                 reinterpret_cast<void**>(&item)))) {
        dialog->SetFolder(item);
        item->Release();
    }
}

}  // namespace

INT_PTR CFileDialog::DoModal() {
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    IFileDialog* dialog = nullptr;
    // Cancel and an empty path are the starting state, so any step that fails below looks to the
    // caller like a cancelled dialog.
    INT_PTR result = IDCANCEL;
    m_pathName.clear();
    if (SUCCEEDED(CoCreateInstance(m_openFileDialog ? CLSID_FileOpenDialog : CLSID_FileSaveDialog, nullptr,
                                   CLSCTX_INPROC_SERVER, IID_IFileDialog, reinterpret_cast<void**>(&dialog)))) {
        FILEOPENDIALOGOPTIONS options = 0;
        // The new flags are added to the dialog's defaults, which SetOptions would otherwise
        // replace.
        dialog->GetOptions(&options);
        options |= FOS_FORCEFILESYSTEM;
        if (m_pickFolders) options |= FOS_PICKFOLDERS;
        if (m_flags & OFN_FILEMUSTEXIST) options |= FOS_FILEMUSTEXIST;
        dialog->SetOptions(options);

        // fileTypes only points into these strings, so they must outlive SetFileTypes. The second
        // loop waits until the vector is complete, because growing it could move the strings and
        // leave the pointers dangling.
        std::vector<std::pair<std::wstring, std::wstring>> filters;
        for (const auto& [name, patterns] : ParseFileFilter(m_filter)) filters.emplace_back(Wide(name), Wide(patterns));
        std::vector<COMDLG_FILTERSPEC> fileTypes;
        for (const auto& [name, patterns] : filters) fileTypes.push_back({name.c_str(), patterns.c_str()});
        if (!fileTypes.empty()) dialog->SetFileTypes(static_cast<UINT>(fileTypes.size()), fileTypes.data());
        if (!m_defaultExt.empty()) dialog->SetDefaultExtension(Wide(m_defaultExt).c_str());

        if (m_pickFolders) {
            StartIn(dialog, m_initial);
        } else {
            // "C:\Data\report.txt" has its last separator at 7, giving folder "C:\Data" and name
            // "report.txt". Without a separator the whole text is the name and no folder is set.
            std::size_t slash = m_initial.find_last_of("\\/");
            if (slash != std::string::npos) StartIn(dialog, m_initial.substr(0, slash));
            dialog->SetFileName(Wide(m_initial.substr(slash == std::string::npos ? 0 : slash + 1)).c_str());
        }

        IShellItem* chosen = nullptr;
        // Show blocks until the dialog closes and returns a failure code on cancel, so GetResult
        // is reached only after a choice.
        if (SUCCEEDED(dialog->Show(m_pParentWnd != nullptr ? m_pParentWnd->GetSafeHwnd() : nullptr)) &&
            SUCCEEDED(dialog->GetResult(&chosen))) {
            PWSTR path = nullptr;
            if (SUCCEEDED(chosen->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                m_pathName = Narrow(path);
                // The shell allocated the path, and the caller has to free it.
                CoTaskMemFree(path);
                result = IDOK;
            }
            chosen->Release();
        }
        dialog->Release();
    }
    // Balances only a successful CoInitializeEx, which includes S_FALSE for a thread already
    // initialised. It comes after the dialog's Release, as COM must still be up for that.
    if (SUCCEEDED(com)) CoUninitialize();
    return result;
}
