#include "viewer/qvFormWidget.h"
namespace qv {
TqvRect FormWidgetRect(TqvObject*) { return {}; }
void RegisterFormWidgets() {}
}
