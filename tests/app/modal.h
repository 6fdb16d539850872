#pragma once

// Answering the modal windows a test opens: the answer runs once a modal
// window of the given type is shown, from inside its event loop, the way a
// user would act on it.
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

namespace testing_modal {

template <class Window>
void whenShown(std::function<void(Window*)> answer, int timeoutMs = 5000) {
    auto* timer = new QTimer;
    const QDeadlineTimer deadline(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, [timer, deadline, answer] {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (window != nullptr && window->isVisible()) {
            timer->stop();
            timer->deleteLater();
            answer(window);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
            QTest::qFail("the expected modal window did not appear", __FILE__, __LINE__);
            // End whatever is modal, so the test does not hang.
            if (QWidget* other = QApplication::activeModalWidget()) other->close();
        }
    });
    timer->start(10);
}

// Closes the next error box, handing its text to `text`.
inline void answerErrorBox(QString* text) {
    whenShown<QMessageBox>([text](QMessageBox* box) {
        *text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
}

}  // namespace testing_modal
