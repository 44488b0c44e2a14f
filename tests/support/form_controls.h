#pragma once
// The kinds of control the windows' forms hold: a test reaches a control by the name the form
// gives it (findChild), and uses it as what it is.

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "widgets/clickable_label.h"
#include "widgets/drop_down_combo_box.h"
