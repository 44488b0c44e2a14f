#pragma once
// Labels sized for the designed font grow when the installed font needs more room: a
// right-aligned caption grows to the left so that it still ends next to its field. Called again
// after a change of language.

#include <QObject>
#include <vector>

class QWidget;

void GrowLabelsToFitText(QWidget* root);

class QTabWidget;

// The same for a window with tab pages, page by page: at start the labels outside the pages and
// those of the page shown; every other page's when it is first made current, or all that still
// wait with FitWaitingPages (the operator chose a language). FitEveryPage fits every label again,
// after their texts changed. A page nobody opens costs nothing at start. Owned by the tab widget.
class PageLabelFit : public QObject {
public:
    PageLabelFit(QWidget* root, QTabWidget* pages);
    void FitPage(int index);
    void FitWaitingPages();
    void FitEveryPage();

private:
    QWidget* root_;
    QTabWidget* pages_;
    std::vector<bool> waiting_;  // by page index: its labels not fitted yet
};

class QLabel;
class QString;

// A fixed wording (a fault, a mode) in a value label. A translation may give shorter forms after
// the full one, each after U+009C (Qt's length variants): the label shows the first that the room
// to the right edge of its group holds, else the last one's start with "…"; the tooltip and the
// accessible name always hold the full wording.
void ShowWordingInRoom(QLabel* label, const QString& text);

// A right-aligned caption that ends in ":" keeps a gap before the value that follows it (the
// full-width "：" carries its own).
void GapAfterCaptions(QWidget* root);
