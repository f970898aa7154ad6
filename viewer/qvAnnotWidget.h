#pragma once
#include "viewer/qvViewerWidget.h"
namespace qv {
TqvRect AnnotWidgetRect(TqvObject* AAnnotation);
void RegisterAnnotWidgets();
}
