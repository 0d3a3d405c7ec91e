// The application object, its start-up and the visual manager, the same on both sides.
#include <memory>

#include "platform/dialog/framework.h"

namespace {

CWinApp* theApplication = nullptr;
std::unique_ptr<CMFCVisualManager> defaultVisualManager;

}  // namespace

CWinApp* AfxGetApp() { return theApplication; }

// The object constructed last becomes the one AfxGetApp returns; the pointer does not own it.
CWinApp::CWinApp(const char* appName) : m_pszAppName(appName) { theApplication = this; }

CWinApp::~CWinApp() {
    // Leaves the pointer alone when another application object has since replaced this one.
    if (theApplication == this) theApplication = nullptr;
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

void CWinApp::SetRegistryKey(const char* companyName) { m_registryKey = companyName != nullptr ? companyName : ""; }

// The programs come with no help file.
void CWinApp::OnHelp() {}

const CRuntimeClass CMFCVisualManager::runtimeClass = {[]() -> CMFCVisualManager* { return new CMFCVisualManager; }};

const CRuntimeClass CMFCVisualManagerWindows::runtimeClass = {
    []() -> CMFCVisualManager* { return new CMFCVisualManagerWindows; }};

void CMFCVisualManager::SetDefaultManager(const CRuntimeClass* managerClass) {
    // The new manager is created before reset deletes the old one, so pointers from an earlier
    // GetInstance dangle afterwards. A null class leaves no manager.
    defaultVisualManager.reset(managerClass != nullptr ? managerClass->create() : nullptr);
}

CMFCVisualManager* CMFCVisualManager::GetInstance() { return defaultVisualManager.get(); }

// Null strings are taken as empty. The last two parameters are unnamed and have no effect.
CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExt, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent, DWORD, BOOL)
    : m_openFileDialog(openFileDialog),
      m_defaultExt(defaultExt != nullptr ? defaultExt : ""),
      m_initial(fileName != nullptr ? fileName : ""),
      m_flags(flags),
      m_filter(filter != nullptr ? filter : ""),
      m_pParentWnd(parent) {}

// The starting folder travels in the base class's file name argument and so ends up in m_initial.
CFolderPickerDialog::CFolderPickerDialog(const char* folder, DWORD flags, CWnd* parent, DWORD size)
    : CFileDialog(TRUE, nullptr, folder, flags, nullptr, parent, size) {
    m_pickFolders = true;
}

// Splits "name|pattern|" pairs. For "Text (*.txt)|*.txt||" the bars at 12 and 18 give one pair;
// start becomes 19, where the next bar stands at once, and that empty name ends the list.
std::vector<std::pair<std::string, std::string>> ParseFileFilter(const std::string& filter) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start < filter.size()) {
        std::size_t nameEnd = filter.find('|', start);
        // A last name with no bar after it has no pattern and is dropped.
        if (nameEnd == std::string::npos || nameEnd == start) break;
        std::size_t patternEnd = filter.find('|', nameEnd + 1);
        // A last pattern without a closing bar runs to the end of the text; start then passes the
        // size and the loop stops.
        if (patternEnd == std::string::npos) patternEnd = filter.size();
        pairs.emplace_back(filter.substr(start, nameEnd - start), filter.substr(nameEnd + 1, patternEnd - nameEnd - 1));
        start = patternEnd + 1;
    }
    return pairs;
}
