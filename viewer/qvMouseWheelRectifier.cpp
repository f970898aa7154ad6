#include "viewer/qvMouseWheelRectifier.h"

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

namespace qv {

namespace {

class TWheelFilter : public QObject {
public:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Qt hands a wheel event first to the window and then to the widget (and its parents while
        // they ignore it); one look at the widget stage is enough.
        if (Event->type() != QEvent::Wheel || !Watched->isWidgetType())
            return false;
        const QPoint pos = QCursor::pos();
        // Within the window under the pointer: a popup over the viewer keeps its own wheel.
        for (QWidget* w = QApplication::widgetAt(pos); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            if (auto* target = dynamic_cast<TqvWheelTarget*>(w)) {
                auto* wheel = static_cast<QWheelEvent*>(Event);
                const int delta = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->angleDelta().x();
                if (target->DoMouseWheel(wheel->modifiers(), delta, pos)) {
                    Event->accept();
                    return true;
                }
                return false;
            }
        }
        return false;
    }
};

QPointer<TWheelFilter> gFilter;

} // namespace

void InstallWheelHook()
{
    RemoveWheelHook();
    if (!qApp)
        return;
    gFilter = new TWheelFilter;
    gFilter->setParent(qApp);
    qApp->installEventFilter(gFilter);
}

void RemoveWheelHook()
{
    if (gFilter) {
        if (qApp)
            qApp->removeEventFilter(gFilter);
        delete gFilter.data();
    }
}

bool WheelHookInstalled()
{
    return !gFilter.isNull();
}

} // namespace qv
