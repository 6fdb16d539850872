#pragma once

// The pieces the read and save dialogs are built from (private to them).
#include <QString>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <vector>

#include "app/linkdialogs.h"

class QComboBox;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace rankora {

class NameChoice;

// A title bar without buttons (only the dialog's own buttons close it).
void setLinkDialogFlags(QDialog* dialog);
void centreOnScreen(QWidget* window);

// An edit field, appended to `creationOrder`.
QLineEdit* editField(QWidget* parent, const QString& name, std::vector<QLineEdit*>& creationOrder);
QPushButton* button(QWidget* parent, const QString& text, const QString& name);
// An editable combo box whose typed text is not added to its items.
QComboBox* listBox(QWidget* parent, const QString& name);
QLabel* caption(QWidget* parent, const QString& text, QWidget* buddy);
// The line under the fields that says why OK did not proceed ("okReason"):
// dark red, wrapped, hidden until needed.
QLabel* reasonLabel(QWidget* parent);

// Tab order along the widgets in turn.
void chainTabOrder(std::initializer_list<QWidget*> widgets);

// The first empty field in the given order, or none.
QLineEdit* firstEmpty(const std::vector<QLineEdit*>& fields);
// Fills the lists that choose columns by the names of a range's first row
// (the blank ones left out): a choice stays where its name does, else the
// lists take the columns in turn.
void offerColumnNames(std::initializer_list<QComboBox*> boxes, const QStringList& names);

// Runs a list operation of the spreadsheet link on the box's contents and
// shows the result, also what a failing operation left (then rethrows).
void fillFromLink(QComboBox* box, const std::function<void(NameChoice&)>& operation);

void showLinkError(QWidget* parent, const LinkDialogHooks& hooks, const QString& text);

}  // namespace rankora
