// The file and folder pickers on POSIX: FLTK's native chooser (the desktop's own where
// FLTK finds one, else FLTK's).
#include <FL/Fl_Native_File_Chooser.H>

#include <sys/stat.h>

#include "platform/dialog/framework.h"
#include "platform/dialog/posix/trace.h"

namespace {

bool FileExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

// "*.a;*.b", as Windows lists patterns, is "{*.a,*.b}" to FLTK.
std::string FltkPatterns(std::string patterns) {
    if (patterns.find(';') == std::string::npos) return patterns;
    for (char& c : patterns) {
        if (c == ';') c = ',';
    }
    return "{" + patterns + "}";
}

}  // namespace

INT_PTR CFileDialog::DoModal() {
    Fl_Native_File_Chooser chooser(m_pickFolders      ? Fl_Native_File_Chooser::BROWSE_DIRECTORY
                                   : m_openFileDialog ? Fl_Native_File_Chooser::BROWSE_FILE
                                                      : Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    chooser.title(m_pickFolders ? "Select Folder" : m_openFileDialog ? "Open" : "Save As");
    std::string filter;
    for (const auto& [name, patterns] : ParseFileFilter(m_filter)) {
        filter += (filter.empty() ? "" : "\n") + name + "\t" + FltkPatterns(patterns);
    }
    if (!filter.empty()) chooser.filter(filter.c_str());

    if (m_pickFolders) {
        if (!m_initial.empty()) chooser.directory(m_initial.c_str());
    } else {
        std::size_t slash = m_initial.find_last_of("/\\");
        if (slash != std::string::npos) chooser.directory(m_initial.substr(0, slash).c_str());
        chooser.preset_file(m_initial.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    }

    dialog_trace::Line(std::string("picker event=shown kind=") + (m_pickFolders ? "folder" : "file") +
                       " initial=" + dialog_trace::Quoted(m_initial) + " filter=" + dialog_trace::Quoted(filter));
    m_pathName.clear();
    bool chosen = chooser.show() == 0 && chooser.filename() != nullptr && *chooser.filename() != '\0';
    if (chosen) {
        m_pathName = chooser.filename();
        // A name typed without its extension finds the file that has the default one.
        std::size_t name = m_pathName.find_last_of('/') + 1;
        if (!m_pickFolders && !m_defaultExt.empty() && m_pathName.find('.', name) == std::string::npos &&
            !FileExists(m_pathName) && FileExists(m_pathName + "." + m_defaultExt)) {
            m_pathName += "." + m_defaultExt;
        }
        if ((m_flags & OFN_FILEMUSTEXIST) && !FileExists(m_pathName)) {
            chosen = false;
            m_pathName.clear();
        }
    }
    dialog_trace::Line(std::string("picker event=ended result=") + (chosen ? "1" : "2") +
                       " path=" + dialog_trace::Quoted(m_pathName));
    return chosen ? IDOK : IDCANCEL;
}
