#pragma once
// Labels sized for the designed font grow when the installed font needs more room: a
// right-aligned caption grows to the left so that it still ends next to its field. Called again
// after a change of language.

class QWidget;

void GrowLabelsToFitText(QWidget* root);
