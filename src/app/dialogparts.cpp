#include "app/dialogparts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "link/namechoice.h"

namespace rankora {

void setLinkDialogFlags(QDialog* dialog) {
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    dialog->setModal(true);
}

void centreOnScreen(QWidget* window) {
    window->adjustSize();
    const QScreen* screen = window->screen();
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

QLineEdit* editField(QWidget* parent, const QString& name, std::vector<QLineEdit*>& creationOrder) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    creationOrder.push_back(field);
    return field;
}

QPushButton* button(QWidget* parent, const QString& text, const QString& name) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QComboBox* listBox(QWidget* parent, const QString& name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(name);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(20);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

QLabel* caption(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text, parent);
    label->setBuddy(buddy);
    return label;
}

QLabel* reasonLabel(QWidget* parent) {
    auto* reason = new QLabel(parent);
    reason->setObjectName(QStringLiteral("okReason"));
    reason->setWordWrap(true);
    QPalette colour = reason->palette();
    colour.setColor(QPalette::WindowText, QColor(160, 0, 0));
    reason->setPalette(colour);
    reason->hide();
    return reason;
}

void chainTabOrder(std::initializer_list<QWidget*> widgets) {
    QWidget* previous = nullptr;
    for (QWidget* w : widgets) {
        if (previous != nullptr) QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

QLineEdit* firstEmpty(const std::vector<QLineEdit*>& fields) {
    for (QLineEdit* field : fields)
        if (field->text().isEmpty()) return field;
    return nullptr;
}

void offerColumnNames(std::initializer_list<QComboBox*> boxes, const QStringList& names) {
    int i = 0;
    for (QComboBox* box : boxes) {
        const QString kept = box->currentText();
        box->clear();
        for (const QString& name : names)
            if (!name.trimmed().isEmpty()) box->addItem(name);
        int item = box->findText(kept);
        if (item < 0) item = std::min(i, box->count() - 1);
        box->setCurrentIndex(item);
        ++i;
    }
}

void fillFromLink(QComboBox* box, const std::function<void(NameChoice&)>& operation) {
    NameChoice list = comboListOf(box);
    try {
        operation(list);
    } catch (...) {
        showComboList(box, list);
        throw;
    }
    showComboList(box, list);
}

void showLinkError(QWidget* parent, const LinkDialogHooks& hooks, const QString& text) {
    if (hooks.showError) {
        hooks.showError(parent, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("errorBox"));
    box.exec();
}

}  // namespace rankora
