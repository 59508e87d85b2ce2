#pragma once
// What a page of the main window may ask of the window that holds it. Pages see the main
// window only through this and never each other: what one page needs of another (the
// folder tab a conversion is filed under, the document type's name) is asked here too, so
// that a page can be read, changed and tested without the rest of the window.
#include "client/shell/startup.h"

class QLabel;
class QProgressBar;
class QStackedWidget;
class QString;
class QWidget;

namespace orufax::net {
class HttpClient;
}

namespace orufax {

class FaxSending;

// The pages of the page list, in its order. The pages of the three document forms have
// the numbers of their forms (the FaxFileType setting), so that the stored form names
// the page shown.
enum class Page { None = -1, Fax = 0, Batch = 1, Service = 2, Sms = 3 };

// The panel in the middle of the client area that shows a conversion's or an upload's
// progress over whichever page is shown.
struct ProgressPanel {
    QWidget* Panel_Progress = nullptr;
    QLabel* Label_Progress = nullptr;
    QProgressBar* JvXPProgressBar = nullptr;
};

class PageHost {
public:
    virtual ~PageHost() = default;

    virtual ShellContext& shell() = 0;
    // The main window as a widget: it owns the pages' objects, and they take its font and style.
    virtual QWidget* Window() = 0;
    // The client area, for a control placed outside every page.
    virtual QWidget* ClientArea() = 0;
    // The page list: each page adds itself at its end, in the list's order.
    virtual QStackedWidget* PageList() const = 0;
    virtual Page CurrentPage() const = 0;
    virtual void ShowPage(Page page) = 0;

    // The settings check before a fax or SMS operation: on a missing or incomplete account
    // its message box and then the settings window; true when the operation may go on.
    virtual bool CheckSettingsBeforeSending() = 0;
    // What the two fax pages' send buttons share.
    virtual FaxSending& Sending() = 0;
    virtual const ProgressPanel& Progress() const = 0;
    // The one HTTP client of the main window, shared by the update check, the report
    // window's web session and the SMS upload: a read time-out one of them sets stays for
    // the next.
    virtual net::HttpClient& IdHTTP1() = 0;

    // The folder page's tab: a conversion on either fax page files under it.
    virtual int FolderTab() const = 0;
    // A text job's subject names the document: it goes where the fax page keeps the name
    // of the type it sends (the hidden Label_Type), which the single-file question reads.
    virtual void SetDocumentTypeName(const QString& name) = 0;

    // The logo of every page (opens the home page) and the exit button of every page.
    virtual void Image1Click() = 0;
    virtual void Btn_ExitFax0Click() = 0;
};

}  // namespace orufax
