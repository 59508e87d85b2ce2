// The report window's controls, made and placed once, with their menus and handlers: what
// the user sees before the window has fetched anything.
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>

#include "client/reports/qt_report_models.h"
#include "client/reports/qt_report_window.h"
#include "client/shell/qt_named.h"
#include "client/shell/qt_text.h"

namespace orufax {

namespace {

// Builds the report window's widgets at fixed pixel positions, with no layout: the query row, the
// job controls, two read-only grids over the job-list and detail models, a status bar, a hidden
// loading panel and the pop-up menus, then connects their signals to the window's handlers. The
// steps depend on each other's members. BuildMenus uses ASGrid_Detail, so BuildGrids must run
// first. ConnectHandlers uses the grids, the buttons, the view combo, JvPM_Sheet and JvPM_ReSend,
// so it comes after all the others. MakeGrid gives both grids the same single-row, non-editable
// setup.
QTableView* MakeGrid(QWidget* parent, const char* name, QAbstractItemModel* model,
                     std::initializer_list<int> widths) {
    auto* grid = Named(new QTableView(parent), name);
    grid->setModel(model);
    grid->setItemDelegate(new reports::GridCellDelegate(grid));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    // The vertical header is hidden, but its section size still sets every row's height to 18
    // pixels.
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->horizontalHeader()->setHighlightSections(false);
    // Headers can't be clicked and sorting is off, so each view row is the model row of the same
    // number. The handlers pass index.row() straight on and rely on this.
    grid->horizontalHeader()->setSectionsClickable(false);
    grid->setSortingEnabled(false);
    grid->setWordWrap(false);
    int c = 0;
    // Widths go to columns 0, 1, 2, … in list order; a column the list doesn't reach keeps the
    // view's default width.
    for (int w : widths) grid->setColumnWidth(c++, w);
    return grid;
}

}  // namespace

// The title, the day and type of the list and the button that shows it.
void TOruFaxReportForm::BuildQueryControls(const QFont& f) {
    Label2 = Named(new QLabel("결 과   리 포 트", this), "Label2");
    QFont title = f;
    title.setBold(true);
    title.setPixelSize(20);
    Label2->setFont(title);
    // Geometry is absolute, in pixels, relative to the window; the rows below line up against
    // these values.
    Label2->setGeometry(10, 4, 300, 37);

    Label4 = Named(new QLabel("조회일자 :", this), "Label4");
    Label4->setGeometry(8, 50, 62, 20);
    CB_Year = Named(new QComboBox(this), "CB_Year");
    CB_Year->setGeometry(70, 48, 56, 22);
    CB_Month = Named(new QComboBox(this), "CB_Month");
    CB_Month->setGeometry(146, 48, 50, 22);
    CB_Day = Named(new QComboBox(this), "CB_Day");
    CB_Day->setGeometry(224, 48, 64, 22);
    // One label runs under the lists; its blanks leave room for them.
    Label3 = Named(new QLabel("년           월             일", this), "Label3");
    Label3->setGeometry(128, 50, 190, 20);
    // Label3 is made after the combos and would paint over them. Lowering it puts it beneath them,
    // so only the text in the gaps shows: it spans x 128–318, CB_Month covers 146–196 and CB_Day
    // covers 224–288.
    Label3->lower();
    CB_DataType = Named(new QComboBox(this), "CB_DataType");
    CB_DataType->addItems({"모든전송건", "판매원표", "종합계산서", "정산서", "출하실적"});
    CB_DataType->setGeometry(318, 48, 96, 22);
    Btn_View = Named(new QPushButton("조 회  하 기", this), "Btn_View");
    Btn_View->setGeometry(418, 47, 100, 24);
}

// The shown job's number, the detail grid's view and the resend button.
void TOruFaxReportForm::BuildJobControls(const QFont& f) {
    Label5 = Named(new QLabel("전송번호 :", this), "Label5");
    Label5->setGeometry(460, 16, 62, 20);
    Label_JobNumber = Named(new QLabel("전송번호", this), "Label_JobNumber");
    // Plain text makes any tag-like characters in the number show literally instead of being read
    // as rich text.
    Label_JobNumber->setTextFormat(Qt::PlainText);  // the service's job number, as it is
    Label_JobNumber->setGeometry(522, 16, 70, 20);
    Label1 = Named(new QLabel("보기옵션 : ", this), "Label1");
    Label1->setGeometry(596, 16, 66, 20);
    CB_ViewType = Named(new QComboBox(this), "CB_ViewType");
    // The order matters: JvPM_SheetClick treats index 2 as "failed destinations only".
    CB_ViewType->addItems({"모두보기", "성공보기", "실패보기"});
    CB_ViewType->setGeometry(662, 14, 84, 22);
    Btn_ReSend = Named(new QPushButton("실패건 재전송", this), "Btn_ReSend");
    Btn_ReSend->setGeometry(752, 13, 110, 24);
    QFont bold = f;
    bold.setBold(true);
    Btn_ReSend->setFont(bold);
    // Red while it can be clicked; disabled it greys like every other button.
    QPalette red = Btn_ReSend->palette();
    // The Disabled group is left as it is, so the disabled button falls back to the palette's
    // usual grey text.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        red.setColor(group, QPalette::ButtonText, Qt::red);
    Btn_ReSend->setPalette(red);
}

void TOruFaxReportForm::BuildGrids() {
    jobModel_ = new reports::JobListModel(this);
    detailModel_ = new reports::DetailModel(this);
    // Columns 5 and 7 get width 0, so they stay in the model but take no room in the view.
    ASGrid_ReportList = MakeGrid(this, "ASGrid_ReportList", jobModel_, {64, 110, 64, 64, 64, 0, 64, 0});
    ASGrid_ReportList->setGeometry(8, 78, 448, 418);
    // With a custom policy the grid emits customContextMenuRequested, which ConnectHandlers turns
    // into the job-list menu.
    ASGrid_ReportList->setContextMenuPolicy(Qt::CustomContextMenu);
    ASGrid_Detail = MakeGrid(this, "ASGrid_Detail", detailModel_, {40, 130, 85, 79, 64});
    ASGrid_Detail->setGeometry(460, 78, 404, 418);

    StatusBar = Named(new QStatusBar(this), "StatusBar");
    // Placed just below the grids, which end at y 78 + 418 = 496.
    StatusBar->setGeometry(0, 500, 871, 22);
    StatusBar->setSizeGripEnabled(false);
}

// Shown over the grids while a network operation runs.
void TOruFaxReportForm::BuildLoadingPanel() {
    Panel_Loading = Named(new QWidget(this), "Panel_Loading");
    Panel_Loading->setGeometry(285, 220, 300, 70);
    Panel_Loading->setAutoFillBackground(true);
    QPalette panel = Panel_Loading->palette();
    // Together with autoFillBackground, this solid Window colour makes the panel opaque, so the
    // grids don't show through it.
    panel.setColor(QPalette::Window, QColor(236, 233, 216));
    Panel_Loading->setPalette(panel);
    Label_Loading = Named(new QLabel("서버에 접속중입니다.", Panel_Loading), "Label_Loading");
    Label_Loading->setGeometry(10, 10, 280, 20);
    Label_Loading->setAlignment(Qt::AlignCenter);
    Label_Loading->setTextFormat(Qt::PlainText);
    JvXPProgressBar = Named(new QProgressBar(Panel_Loading), "JvXPProgressBar");
    JvXPProgressBar->setGeometry(10, 38, 280, 18);
    JvXPProgressBar->setTextVisible(false);
    // Starts hidden and is built last, so it sits above the grids in stacking order whenever it is
    // shown.
    Panel_Loading->hide();
}

// The job list's menu (resend, then the sheet items) and the sheet items' own menu.
void TOruFaxReportForm::BuildMenus() {
    JvPM = Named(new QMenu(this), "JvPM");
    // The resend item exists only in JvPM; JvPM_Sheet never offers it.
    JvPM_ReSend = Named(JvPM->addAction("실패건재전송"), "JvPM_ReSend");

    JvPM_Sheet = Named(new QMenu(this), "JvPM_Sheet");
    JvPM_PrintJob = Named(new QAction("인쇄…", this), "JvPM_PrintJob");
    JvPM_PdfJob = Named(new QAction("PDF로 저장…", this), "JvPM_PdfJob");
    JvPM_CsvJob = Named(new QAction("엑셀 파일로 저장…", this), "JvPM_CsvJob");
    JvPM_PrintList = Named(new QAction("인쇄…", this), "JvPM_PrintList");
    JvPM_PdfList = Named(new QAction("PDF로 저장…", this), "JvPM_PdfList");
    JvPM_CsvList = Named(new QAction("엑셀 파일로 저장…", this), "JvPM_CsvList");
    // The resend item keeps its menu and its rule; where it is offered the sheet items
    // follow it, elsewhere they come alone.
    for (QMenu* menu : {JvPM, JvPM_Sheet}) {
        menu->addSection("현재 전송건");
        menu->addActions({JvPM_PrintJob, JvPM_PdfJob, JvPM_CsvJob});
        menu->addSection("조회된 목록");
        menu->addActions({JvPM_PrintList, JvPM_PdfList, JvPM_CsvList});
    }
    using Scope = SheetScope;
    using Output = SheetOutput;
    // Each item is paired with its scope and output, so one connect loop covers all six.
    const std::pair<QAction*, std::pair<Scope, Output>> sheetItems[] = {
        {JvPM_PrintJob, {Scope::ShownJob, Output::Print}},
        {JvPM_PdfJob, {Scope::ShownJob, Output::Pdf}},
        {JvPM_CsvJob, {Scope::ShownJob, Output::Csv}},
        {JvPM_PrintList, {Scope::ListedJobs, Output::Print}},
        {JvPM_PdfList, {Scope::ListedJobs, Output::Pdf}},
        {JvPM_CsvList, {Scope::ListedJobs, Output::Csv}},
    };
    for (const auto& [action, what] : sheetItems)
        connect(action, &QAction::triggered, this,
                [this, what = what] { JvPM_SheetClick(what.first, what.second); });
    ASGrid_Detail->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ASGrid_Detail, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        // pos is in viewport coordinates; the menu needs screen coordinates.
        ASGrid_DetailRightClickCell(ASGrid_Detail->viewport()->mapToGlobal(pos));
    });
}

void TOruFaxReportForm::ConnectHandlers() {
    connect(Btn_View, &QPushButton::clicked, this, [this] { Btn_ViewClick(); });
    connect(CB_ViewType, &QComboBox::currentIndexChanged, this, [this] {
        // Index changes made while shown_ is false are ignored and don't trigger a reload.
        if (shown_) CB_ViewTypeChange();
    });
    connect(ASGrid_ReportList, &QTableView::clicked, this,
            [this](const QModelIndex& index) { ASGrid_ReportListClickCell(index.row()); });
    connect(ASGrid_ReportList, &QTableView::customContextMenuRequested, this, [this](const QPoint& pos) {
        // indexAt gives an invalid index for a click in the blank area below the last row.
        const QModelIndex index = ASGrid_ReportList->indexAt(pos);
        const QPoint global = ASGrid_ReportList->viewport()->mapToGlobal(pos);
        if (index.isValid()) {
            ASGrid_ReportListRightClickCell(index.row(), global);
        } else if (!busy_) {
            UpdateSheetActions();  // below the rows: the sheet items alone
            JvPM_Sheet->popup(global);
        }
    });
    connect(JvPM_ReSend, &QAction::triggered, this, [this] { JvPM_ReSendClick(); });
    connect(Btn_ReSend, &QPushButton::clicked, this, [this] { Btn_ReSendClick(); });
}

}  // namespace orufax
