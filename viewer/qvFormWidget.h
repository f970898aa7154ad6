#pragma once
#include "viewer/qvViewerWidget.h"
namespace qv {
TqvRect FormWidgetRect(TqvObject* AFormField);
void RegisterFormWidgets();
}
