/*
 * Serves the report window's two grids from row vectors held in the models: JobListModel answers
 * eight columns of job rows and DetailModel five columns of one job's destinations, each only for
 * the cells a view asks for. SetRows replaces the whole vector inside a model reset, so views drop
 * their indexes and ask again. Alignment, colour and font are chosen per column in data.
 * GridCellDelegate lets the style paint a cell without its text, then draws the text itself,
 * narrowing it before eliding it.
 */
#include "client/reports/qt_report_models.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "client/shell/qt_text.h"

namespace orufax::reports {

namespace {
const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
constexpr int kTextMargin = 1;         // pixels each side of a cell's text
// The least stretch, in percent, that the delegate gives a font; a text still too wide at this
// stretch is elided.
constexpr int kNarrowestPercent = 75;  // how far a text too wide for its cell is narrowed
}  // namespace

// One reset for the whole list: any number of rows costs one pair of signals, and every index
// taken before it is invalid after it.
void JobListModel::SetRows(std::vector<JobListRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int JobListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}
int JobListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 8; }

QVariant JobListModel::data(const QModelIndex& index, int role) const {
    // A row past the vector, as from an index kept across SetRows, answers nothing instead of
    // reading out of range.
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const JobListRow& row = rows_[static_cast<std::size_t>(index.row())];
    const int col = index.column();
    switch (role) {
        case Qt::DisplayRole:
            // The column indexes cells directly, so every row's cells must hold eight entries, one
            // for each of columns 0 to 7.
            return FromCp949(row.cells[static_cast<std::size_t>(col)]);
        case Qt::TextAlignmentRole:
            if (col == 0 || col == 1) return int(Qt::AlignCenter);
            if (col >= 2 && col <= 4) return int(Qt::AlignRight | Qt::AlignVCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            // Columns 3 and 4 are always blue and red; column 0 is blue only for a row marked
            // resend, and every other cell keeps the view's colour.
            if (col == 3) return QBrush(kBlue);
            if (col == 4) return QBrush(kRed);
            if (col == 0 && row.resend) return QBrush(kBlue);
            return {};
        case Qt::FontRole:
            if (col == 0) {
                // Only bold is set here; the view takes the rest of the font from its own.
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        default:
            return {};
    }
}

QVariant JobListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kHeaders[] = {"전송번호", "전송시간", "총건수", "성공",
                                           "실패",     "원본",     "구분",   ""};
    // Vertical headers and sections outside 0 to 7 get no text.
    if (orientation != Qt::Horizontal || section < 0 || section >= 8) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(kHeaders[section]);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

void DetailModel::SetRows(std::vector<DetailRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int DetailModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}
int DetailModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 5; }

QVariant DetailModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const DetailRow& row = rows_[static_cast<std::size_t>(index.row())];
    const int col = index.column();
    switch (role) {
        case Qt::DisplayRole:
            switch (col) {
                case 0:
                    return QString::fromStdString(row.number);
                case 1:
                    return FromCp949(row.name);
                case 2:
                    return FromCp949(row.faxNumber);
                case 3:
                    return FromCp949(row.completionTime);
                case 4:
                    return FromCp949(row.status);
                default:
                    return {};
            }
        case Qt::TextAlignmentRole:
            if (col == 0 || col == 3 || col == 4) return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case Qt::ForegroundRole:
            if (col == 4 && row.failed) return QBrush(kRed);
            return {};
        default:
            return {};
    }
}

QVariant DetailModel::headerData(int section, Qt::Orientation orientation, int role) const {
    static const char* const kHeaders[] = {"NO", "상    호", "팩스번호", "완료시간", "전송상태"};
    if (orientation != Qt::Horizontal || section < 0 || section >= 5) return {};
    if (role == Qt::DisplayRole) return QString::fromUtf8(kHeaders[section]);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    // The text is cleared before the style draws, so the style paints background, selection and
    // focus but no text of its own with its wider margins.
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    // The style draws the cell (background, selection, focus) and the text is drawn here.
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (text.isEmpty()) return;

    const QRect area = opt.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    QFont font = opt.font;
    const int width = QFontMetrics(font).horizontalAdvance(text);
    // A 60-pixel area and an 80-pixel text give a stretch of 60*100/80 = 75; a 70-pixel text gives
    // 85, and if rounding still leaves it wider than 60, the stretch drops to 75. A 40-pixel area
    // gives 50, which is raised to 75.
    if (width > area.width() && width > 0) {
        font.setStretch(std::max(kNarrowestPercent, area.width() * 100 / width));
        if (QFontMetrics(font).horizontalAdvance(text) > area.width()) font.setStretch(kNarrowestPercent);
    }
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Active
                                                                            : QPalette::Inactive;
    const QPalette::ColorRole role =
        (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    // The clip keeps a text that could not be narrowed enough inside its own cell.
    painter->setClipRect(opt.rect);
    painter->setFont(font);
    // For an unselected cell the Text colour is the model's foreground, which initStyleOption put
    // into the palette; a selected cell takes HighlightedText.
    painter->setPen(opt.palette.color(group, role));
    painter->drawText(area, static_cast<int>(opt.displayAlignment) | Qt::TextSingleLine,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, area.width()));
    painter->restore();
}

}  // namespace orufax::reports
