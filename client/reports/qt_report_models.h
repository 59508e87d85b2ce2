#pragma once
// Table models of the report window's two grids. A register of a hundred thousand jobs is
// listed without making a widget item per cell: the grid asks for the rows it shows.
#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <vector>

#include "client/reports/job_list.h"
#include "client/reports/report_detail.h"

namespace orufax::reports {

class JobListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetRows(std::vector<JobListRow> rows);
    const std::vector<JobListRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<JobListRow> rows_;
};

class DetailModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetRows(std::vector<DetailRow> rows);
    const std::vector<DetailRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<DetailRow> rows_;
};

// Draws the grids' cells with the narrow text margin of the grid the windows were made
// with, so that the columns' fixed widths show the names they were sized for ("종합계산서"
// in 64 pixels); a text wider than its cell even so is drawn narrower, not cut.
class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace orufax::reports
