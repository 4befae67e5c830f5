#pragma once

#include "ModalAnswer.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>

#include <string>

namespace kxtest {

// What the box that a field's letters bring showed, as the operator meets it: the box drawn,
// answered with Return once it holds the keyboard.
struct FieldBox {
    bool came = false;
    QWidget* parent = nullptr;
    bool onTop = false;
    bool keyboard = false; // the box was the active window when Return was typed
    std::string text;
};

// Letters typed into `field` and Tab: the box it brings, taken once; a second box fails the test.
inline FieldBox LettersAndTab(QLineEdit& field, const char* letters) {
    FieldBox seen;
    field.setFocus();
    field.selectAll();
    QTest::keyClicks(&field, letters);
    kxtest::ModalAnswers answers({kxtest::Take<QMessageBox>([&](QMessageBox& box) {
        seen.parent = box.parentWidget();
        seen.onTop = box.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        seen.text = box.text().toStdString();
        seen.keyboard = QTest::qWaitFor([&] { return QApplication::activeWindow() == &box; }, 5000);
        QTest::keyClick(&box, Qt::Key_Return);
    })});
    // The field is refused once the focus has settled on the next control; a second box would
    // come while the first one takes the keyboard.
    QTest::keyClick(&field, Qt::Key_Tab);
    seen.came = QTest::qWaitFor([&] { return answers.Done(); }, 5000);
    return seen;
}

} // namespace kxtest
