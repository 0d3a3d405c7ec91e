// The file and folder pickers on POSIX: FLTK's native chooser (the desktop's own where
// FLTK finds one, else FLTK's).
#include <FL/Fl_Native_File_Chooser.H>

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "platform/dialog/framework.h"
#include "platform/dialog/posix/trace.h"

namespace {

bool FileExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

bool IsFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// FLTK gives the desktop's (GTK) open-file dialog no file to preselect. So, while a
// chooser is being shown, GTK's own loop looks for that dialog and hands it the file,
// as Windows' picker starts on the file named in its box.
class GtkFilePreselection {
public:
    explicit GtkFilePreselection(const std::string& path) : path_(path) {
        gtk_ = dlopen("libgtk-x11-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);  // loaded by FLTK's chooser only
        if (gtk_ == nullptr) return;
        auto addTimeout = reinterpret_cast<unsigned (*)(unsigned, int (*)(void*), void*)>(dlsym(gtk_, "g_timeout_add"));
        if (addTimeout != nullptr) source_ = addTimeout(50, &GtkFilePreselection::Attempt, this);
    }

    // A chooser closed before GTK found it must not leave the search to the next one.
    ~GtkFilePreselection() {
        auto removeSource = source_ != 0 ? Gtk<int (*)(unsigned)>("g_source_remove") : nullptr;
        if (removeSource != nullptr) removeSource(source_);
        if (gtk_ != nullptr) dlclose(gtk_);
    }

    GtkFilePreselection(const GtkFilePreselection&) = delete;
    GtkFilePreselection& operator=(const GtkFilePreselection&) = delete;

private:
    struct GList {
        void* data;
        GList* next;
        GList* prev;
    };

    template <typename Function>
    Function Gtk(const char* name) const {
        return reinterpret_cast<Function>(dlsym(gtk_, name));
    }

    // Called by GTK's loop until the chooser shows the file selected, which GTK does
    // once it has read the file's folder: true asks to be called again. The trace says
    // when, as a key pressed before then finds no file to take.
    static int Attempt(void* data) {
        auto* self = static_cast<GtkFilePreselection*>(data);
        auto setFilename = self->Gtk<int (*)(void*, const char*)>("gtk_file_chooser_set_filename");
        if (setFilename == nullptr) return self->Done();
        void* chooser = self->FindChooser();
        if (chooser == nullptr) return 1;
        if (!self->handedOver_) setFilename(chooser, self->path_.c_str());
        self->handedOver_ = true;
        if (!self->Selected(chooser)) return 1;
        dialog_trace::Line("picker event=preselected path=" + dialog_trace::Quoted(self->path_));
        return self->Done();
    }

    void* FindChooser() const {
        auto toplevels = Gtk<GList* (*)()>("gtk_window_list_toplevels");
        auto chooserType = Gtk<unsigned long (*)()>("gtk_file_chooser_get_type");
        auto isA = Gtk<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
        auto freeList = Gtk<void (*)(GList*)>("g_list_free");
        if (!toplevels || !chooserType || !isA || !freeList) return nullptr;
        void* chooser = nullptr;
        GList* windows = toplevels();
        for (GList* window = windows; window != nullptr && chooser == nullptr; window = window->next) {
            if (isA(window->data, chooserType())) chooser = window->data;
        }
        freeList(windows);
        return chooser;
    }

    bool Selected(void* chooser) const {
        auto getFilename = Gtk<char* (*)(void*)>("gtk_file_chooser_get_filename");
        auto freeText = Gtk<void (*)(void*)>("g_free");
        if (!getFilename || !freeText) return false;
        char* selected = getFilename(chooser);
        bool same = selected != nullptr && path_ == selected;
        freeText(selected);
        return same;
    }

    int Done() {
        source_ = 0;
        return 0;
    }

    std::string path_;
    void* gtk_ = nullptr;
    unsigned source_ = 0;
    bool handedOver_ = false;
};

// FLTK's GTK chooser can return with the closing of its window still in GTK's output
// buffer. Until GTK next speaks to the X server, which may be never, the closed picker
// stays on the screen over the dialog and takes the clicks meant for it.
void SendGtkRequests() {
    void* gdk = dlopen("libgdk-x11-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (gdk == nullptr) return;
    if (auto flush = reinterpret_cast<void (*)()>(dlsym(gdk, "gdk_flush"))) flush();
    dlclose(gdk);
}

// FLTK's choosers show a filter as its name followed by "(patterns)". A name that ends
// so already, as "Library (*.dll)" does, leaves that end to FLTK so that it shows once.
std::string FltkFilterName(const std::string& name, const std::string& patterns) {
    const std::string shownByFltk = "(" + patterns + ")";
    std::size_t end = name.size() - std::min(name.size(), shownByFltk.size());
    return name.compare(end, std::string::npos, shownByFltk) == 0 ? name.substr(0, end) : name;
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
        filter += (filter.empty() ? "" : "\n") + FltkFilterName(name, patterns) + "\t" + FltkPatterns(patterns);
    }
    if (!filter.empty()) chooser.filter(filter.c_str());

    if (m_pickFolders) {
        if (!m_initial.empty()) chooser.directory(m_initial.c_str());
    } else {
        std::size_t slash = m_initial.find_last_of("/\\");
        if (slash != std::string::npos) chooser.directory(m_initial.substr(0, slash).c_str());
        chooser.preset_file(m_initial.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    }

    char flags[16];
    snprintf(flags, sizeof flags, "0x%lX", static_cast<unsigned long>(m_flags));
    dialog_trace::Line(std::string("picker event=shown kind=") + (m_pickFolders ? "folder" : "file") +
                       " initial=" + dialog_trace::Quoted(m_initial) + " filter=" + dialog_trace::Quoted(filter) +
                       " flags=" + flags + " extension=" + dialog_trace::Quoted(m_defaultExt));
    m_pathName.clear();
    std::unique_ptr<GtkFilePreselection> preselection;
    if (m_openFileDialog && !m_pickFolders && m_initial.rfind('/', 0) == 0 && IsFile(m_initial)) {
        preselection = std::make_unique<GtkFilePreselection>(m_initial);
    }
    bool chosen = chooser.show() == 0 && chooser.filename() != nullptr && *chooser.filename() != '\0';
    preselection.reset();
    SendGtkRequests();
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
