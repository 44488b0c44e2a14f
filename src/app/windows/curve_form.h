#pragma once
// "实时曲线": the live state plotted against time. While it is shown and not paused it reads the
// live status at its own rate (1 to 20 a second, limited by the line) through the master's
// session, in place of the once-a-second automatic read; every live-status reply the session
// stores, whoever asked for it, becomes one sample.

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <limits>
#include <vector>

#include "device/live_samples.h"
#include "device/register_image.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class ClampingSpinBox;
class QChart;
class QChartView;
class QGraphicsLineItem;
class QLineSeries;
class QValueAxis;
class Dialogs;
class MasterSession;

class CurveForm : public QWidget {
    Q_OBJECT
public:
    // Enough for the longest span at the highest rate, with room for the operator's own reads.
    static constexpr size_t kRingCapacity = 13200;
    // The live quantities, then the speed target last sent.
    static constexpr size_t kTargetSeries = veltro9::kQuantityCount;
    static constexpr size_t kSeriesCount = veltro9::kQuantityCount + 1;
    static constexpr size_t kMaxCursors = 2;

    CurveForm(MasterSession& session, const veltro9::RegisterImage& image, Dialogs& dialogs,
              QWidget* parent = nullptr);
    ~CurveForm() override;

    const veltro9::SampleRing& Samples() const { return ring_; }
    // The samples of the visible span, oldest first: what the chart shows and the CSV holds.
    std::pair<size_t, size_t> VisibleRange() const;
    int ReadsPerSecond() const;  // the rate the reads go out at now
    bool Paused() const { return paused_; }
    // The value of a series in a sample: a live quantity, or the target (NaN before any).
    static double SeriesValue(const veltro9::LiveSample& sample, size_t series) {
        return series == kTargetSeries ? sample.target : sample.values[series];
    }

    // A click on the chart at `seconds`: the first click puts a cursor on the nearest visible
    // sample, the second a second cursor, the third starts again. The cursors' samples, in order.
    void PlaceCursor(double seconds);
    std::vector<veltro9::LiveSample> CursorSamples() const;
    // What the readout under the chart says: each cursor's time and values, then the differences.
    QString CursorText() const;

    // Where the files say they were made (port, line, driver, program), asked when one is saved.
    void SetSessionDescription(std::function<QString()> describe) { describeSession_ = std::move(describe); }
    // A start command with this speed target went out: later samples carry it.
    void SetRunTarget(qint32 target) { target_ = target; }
    // A stop command went out: the target the speed now follows is rest.
    void StopCommandSent() { target_ = 0; }

    // The file commands once a path is chosen; false (after a message) when the file could not be written.
    bool SaveCsv(const QString& path);
    bool SavePng(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildControls();
    void BuildChart();
    void ShowTexts();
    void TakeSample();
    void ApplyRate();
    void SayWhenTheAdapterSetsThePace();
    void StartReading();
    void StopReading();
    void TogglePause();
    void Refresh();
    void DrawSegments(size_t series, const std::vector<size_t>& starts, size_t end, size_t budget);
    QLineSeries* Segment(size_t series, size_t index);
    void ScheduleRefresh();
    void FitAxes(size_t first, size_t end);
    void ShowAxisTitles();
    void ShowCursors();
    QString SeriesName(size_t series) const;
    QString FileHeader() const;
    void AskAndSaveCsv();
    void AskAndSavePng();
    bool Export(const QString& path, const QByteArray& bytes);  // false: refused, and said so
    void ReportUnwritable(const QString& path, const QString& reason);
    double Now() const;
    double SpanSeconds() const;
    double AxisEnd() const;

    MasterSession& session_;
    const veltro9::RegisterImage& image_;
    Dialogs& dialogs_;
    veltro9::SampleRing ring_{kRingCapacity};
    QElapsedTimer clock_;
    qint64 wallStartMs_ = 0;  // the wall-clock time at which clock_ started
    double target_ = std::numeric_limits<double>::quiet_NaN();  // the speed target last sent
    std::function<QString()> describeSession_;
    std::vector<double> cursors_;  // the times of the cursors' samples
    QTimer readTimer_;
    QTimer refreshTimer_;
    double viewEnd_ = 0;  // the newest sample shown; the chart's right edge is AxisEnd()
    bool paused_ = false;
    bool reading_ = false;
    bool breakPending_ = false;  // the next sample follows readings that never came
    bool adapterSaid_ = false;   // the adapter's pace said, once a reading run

    std::array<QCheckBox*, kSeriesCount> seriesBoxes_{};
    std::array<QLineSeries*, kSeriesCount> series_{};
    // A series broken by gaps goes on in more lines of its look, without legend entries.
    std::array<std::vector<QLineSeries*>, kSeriesCount> moreSegments_{};
    std::array<QGraphicsLineItem*, kMaxCursors> cursorLines_{};
    QLabel* cursorReadout_ = nullptr;
    QComboBox* spanBox_ = nullptr;
    ClampingSpinBox* rateBox_ = nullptr;
    QLabel* rateNote_ = nullptr;
    QLabel* spanLabel_ = nullptr;
    QLabel* rateLabel_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QPushButton* csvButton_ = nullptr;
    QPushButton* pngButton_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* chartView_ = nullptr;
    QValueAxis* timeAxis_ = nullptr;
    QValueAxis* speedAxis_ = nullptr;  // speed alone on the left: its scale is far from the others'
    QValueAxis* otherAxis_ = nullptr;
};
