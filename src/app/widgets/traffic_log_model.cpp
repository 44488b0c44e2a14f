/*
 * Holds its own copies of the log lines that pass a filter, as rows for a view. Reset replaces
 * them all; Append adds later ones at the end and drops the oldest rows beyond
 * TrafficLog::kCapacity. A row's text is made on each request, so Retranslate only announces a
 * change.
 */
#include "widgets/traffic_log_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>
#include <vector>

namespace {
// Errors stand out while the eye runs down a long list.
const QColor kErrorColour(0xB0, 0x00, 0x20);
}  // namespace

int TrafficLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(lines_.size());
}

QVariant TrafficLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= lines_.size()) return {};
    const TrafficLine& line = lines_[size_t(index.row())];
    switch (role) {
        case Qt::DisplayRole:
            return line.Text();
        case Qt::ForegroundRole:
            return line.error ? QVariant(QBrush(kErrorColour)) : QVariant();
        default:
            return {};
    }
}

void TrafficLogModel::Reset(const std::deque<TrafficLine>& lines, const Filter& shows) {
    beginResetModel();
    lines_.clear();
    for (const TrafficLine& line : lines)
        if (shows(line)) lines_.push_back(line);
    endResetModel();
}

// `first` indexes the log, not the rows: filtered-out lines make the two differ.
void TrafficLogModel::Append(const std::deque<TrafficLine>& lines, size_t first, const Filter& shows) {
    std::vector<const TrafficLine*> added;
    for (size_t i = first; i < lines.size(); ++i)
        if (shows(lines[i])) added.push_back(&lines[i]);
    if (added.empty()) return;
    // Of more new lines than the model holds, only the newest are kept.
    const size_t kept = std::min(added.size(), TrafficLog::kCapacity);
    const size_t total = lines_.size() + kept;
    // With capacity C, C - 1 rows and 3 kept lines, total is C + 2, so the 2 oldest rows leave.
    const size_t leaving = total > TrafficLog::kCapacity ? total - TrafficLog::kCapacity : 0;
    if (leaving > 0) {
        beginRemoveRows({}, 0, int(leaving) - 1);
        lines_.erase(lines_.begin(), lines_.begin() + std::ptrdiff_t(leaving));
        endRemoveRows();
    }
    // Taken after the removal, which shifted the rows; the inclusive range must match the lines
    // pushed below.
    const int row = int(lines_.size());
    beginInsertRows({}, row, row + int(kept) - 1);
    for (size_t i = added.size() - kept; i < added.size(); ++i) lines_.push_back(*added[i]);
    endInsertRows();
}

void TrafficLogModel::Retranslate() {
    // With no rows the last index would be row -1, an invalid one.
    if (!lines_.empty()) emit dataChanged(index(0), index(int(lines_.size()) - 1), {Qt::DisplayRole});
}

QStringList TrafficLogModel::Texts() const {
    QStringList texts;
    texts.reserve(qsizetype(lines_.size()));
    for (const TrafficLine& line : lines_) texts << line.Text();
    return texts;
}
