/*
 * Maps controls onto Qt widgets: a control's id comes from its objectName, the tree walk visits
 * only widgets that carry an id, and text goes through a "text" or "title" property, converted
 * between QString and code-page bytes. Walk recurses, and a false from the visitor is passed up
 * through every level, which ends the whole walk.
 */
#include "foundationui/QLControls.h"

#include "platform/CodePage.h"

#include <QVariant>
#include <QWidget>

namespace {

// Recurses through every widget child; false once the visitor asked to stop.
bool Walk(QWidget* parent, const std::function<bool(QWidget*)>& visit) {
    for (QObject* child : parent->children()) {
        QWidget* widget = qobject_cast<QWidget*>(child);
        if (!widget)
            continue;
        // A widget without an id is not visited, but its children still are, so controls inside
        // plain container widgets are reached.
        if (QLControlId(widget) != 0 && !visit(widget))
            return false;
        if (!Walk(widget, visit))
            return false;
    }
    return true;
}

// "text" wins over "title"; nullptr means neither, so readers get an empty text and writers change
// nothing.
const char* TextProperty(const QWidget* control) {
    if (control->metaObject()->indexOfProperty("text") >= 0)
        return "text";
    if (control->metaObject()->indexOfProperty("title") >= 0)
        return "title";
    return nullptr;
}

} // namespace

int QLControlId(const QObject* object) {
    bool ok = false;
    // A name such as "okButton" fails toInt and gives 0; so does the name "0".
    int id = object ? object->objectName().toInt(&ok) : 0;
    return ok ? id : 0;
}

void QLForEachControl(QWidget* root, const std::function<bool(QWidget*)>& visit) {
    if (root)
        Walk(root, visit);
}

std::string QLGetControlText(const QWidget* control) {
    const char* property = TextProperty(control);
    return property ? platform::FromQString(control->property(property).toString()) : "";
}

void QLSetControlText(QWidget* control, const std::string& text) {
    if (const char* property = TextProperty(control))
        control->setProperty(property, platform::ToQString(text));
}
