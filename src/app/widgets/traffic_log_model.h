#pragma once
// The lines the traffic log's window shows, as a list model: the view lays out and draws only the
// rows on screen, and a line's text is made when it is drawn, in the language of that moment.
// The model keeps its own copy of the shown lines, so a paused view stays as it was while the
// log goes on; it holds at most TrafficLog::kCapacity of them.

#include <QAbstractListModel>
#include <deque>
#include <functional>

#include "session/traffic_log.h"

class TrafficLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Filter = std::function<bool(const TrafficLine&)>;

    explicit TrafficLogModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Every line of `lines` that `shows` keeps, in place of what the model held.
    void Reset(const std::deque<TrafficLine>& lines, const Filter& shows);
    // The lines from `first` to the end of `lines` that `shows` keeps, after the ones held; the
    // oldest leave when the model is full.
    void Append(const std::deque<TrafficLine>& lines, size_t first, const Filter& shows);
    // The texts are made again (a language switch).
    void Retranslate();
    // Every row's text, oldest first: what a saved log holds.
    QStringList Texts() const;

private:
    std::deque<TrafficLine> lines_;
};
