#include "viewer/qvAnnotWidget.h"
namespace qv {
TqvRect AnnotWidgetRect(TqvObject*) { return {}; }
void RegisterAnnotWidgets() {}
}
