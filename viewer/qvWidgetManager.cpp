/*
 * Maps annotation and form field classes to the widget classes that show them, and creates widgets
 * from those maps. Each map is a pair of vectors kept in step: entry i of one belongs to entry i
 * of the other. Registration fills them, Find picks the class for an object, and the Create calls
 * build the widget under AOwner or return nullptr when no class fits. One manager serves the whole
 * process, made on demand and kept until FreeWidgetManager.
 */
#include "viewer/qvWidgetManager.h"

#include "components/qvPDFClasses.h"
#include "viewer/qvAnnotWidget.h"
#include "viewer/qvFormWidget.h"
#include "viewer/qvPageElementWidget.h"

namespace qv {

// With the pair (X, A) registered, adding (Y, A) replaces X by Y, while adding (X, B) appends a
// pair, so one widget class can serve several models. A widget class that is already known is
// appended even if the model is known too; Find still prefers that later pair.
void TqvWidgetManager::Register(std::vector<TqvWidgetClass>& Widgets, std::vector<TqvModelClass>& Models,
                                const TqvWidgetClass& W, const TqvModelClass& M)
{
    const int a = IndexOf(Widgets, W), b = IndexOf(Models, M);
    if (a < 0 && b >= 0) {
        // A known model class gets the new widget class in place.
        Widgets[static_cast<size_t>(b)] = W;
        return;
    }
    Widgets.push_back(W);
    Models.push_back(M);
}

// Removes one pair per call, so a widget class registered for two models needs two calls. Both
// vectors must lose the same index, or every later pair would be mismatched.
void TqvWidgetManager::UnRegister(std::vector<TqvWidgetClass>& Widgets, std::vector<TqvModelClass>& Models,
                                  const TqvWidgetClass& W)
{
    const int a = IndexOf(Widgets, W);
    if (a < 0)
        return;
    Widgets.erase(Widgets.begin() + a);
    Models.erase(Models.begin() + a);
}

TqvWidgetClass TqvWidgetManager::Find(const std::vector<TqvWidgetClass>& Widgets,
                                      const std::vector<TqvModelClass>& Models, const TqvObject* Object)
{
    TqvWidgetClass found;
    if (!Object)
        return found;
    // The loop runs on after a match, so the last matching pair wins: register a general class
    // before a special one whose objects it also matches. A null or unmatched object gives an
    // empty class, which the Create calls test for.
    for (size_t i = 0; i < Models.size(); ++i)
        if (Models[i].IsInstance(Object))
            found = Widgets[i];
    return found;
}

void TqvWidgetManager::RegisterAnnotWidget(const TqvWidgetClass& AWidget, const TqvAnnotClass& AAnnotClass)
{
    Register(FAnnotWidgetList, FAnnotList, AWidget, AAnnotClass);
}

void TqvWidgetManager::UnRegisterAnnotWidget(const TqvWidgetClass& Value)
{
    UnRegister(FAnnotWidgetList, FAnnotList, Value);
}

void TqvWidgetManager::RegisterFormWidget(const TqvWidgetClass& AWidget, const TqvFormFieldClass& AFormFieldClass)
{
    Register(FFormWidgetList, FFormFieldList, AWidget, AFormFieldClass);
}

void TqvWidgetManager::UnRegisterFormWidget(const TqvWidgetClass& Value)
{
    UnRegister(FFormWidgetList, FFormFieldList, Value);
}

TqvWidgetClass TqvWidgetManager::getAnnotWidgetClass(const TqvObject* Annot) const
{
    return Find(FAnnotWidgetList, FAnnotList, Annot);
}

TqvWidgetClass TqvWidgetManager::getFormWidgetClass(const TqvObject* AFormField) const
{
    return Find(FFormWidgetList, FFormFieldList, AFormField);
}

// The reverse lookup, from a widget to its field class. Here too the last match wins, so a widget
// class serving several field classes yields the one registered last.
TqvFormFieldClass TqvWidgetManager::getFormFieldClass(const TqvPDFViewerWidget* AWidget) const
{
    TqvFormFieldClass found;
    if (!AWidget)
        return found;
    for (size_t i = 0; i < FFormWidgetList.size(); ++i)
        if (FFormWidgetList[i].IsInstance(AWidget))
            found = FFormFieldList[i];
    return found;
}

TqvPDFViewerWidget* TqvWidgetManager::CreateAnnotWidget(QWidget* AOwner, TqvPDFViewer* AViewer, TqvObject* AAnnotation)
{
    const TqvWidgetClass c = getAnnotWidgetClass(AAnnotation);
    if (!c)
        return nullptr;
    TqvPDFViewerWidget* w = c.Create(AAnnotation, AOwner, AViewer);
    w->SetRect(AnnotWidgetRect(AAnnotation));
    w->setParent(AOwner);
    return w;
}

TqvPDFViewerWidget* TqvWidgetManager::CreateFormWidget(QWidget* AOwner, TqvPDFViewer* AViewer, TqvObject* AFormField)
{
    const TqvWidgetClass c = getFormWidgetClass(AFormField);
    if (!c)
        return nullptr;
    TqvPDFViewerWidget* w = c.Create(AFormField, AOwner, AViewer);
    w->SetPageElement(AFormField);
    w->setParent(AOwner);
    w->SetRect(FormWidgetRect(AFormField));
    return w;
}

// Sets no rectangle, unlike the annotation and form versions. An element whose type has no widget
// class assigned gives nullptr.
TqvPDFViewerWidget* TqvWidgetManager::CreateContentWidget(QWidget* AOwner, TqvPDFViewer* AViewer,
                                                          TqvPDFPageElement* APageElement)
{
    if (!APageElement)
        return nullptr;
    TqvWidgetClass c;
    if (TextWidget && APageElement->GetElementType() == etText)
        c = TextWidget;
    else if (ImageWidget && APageElement->GetElementType() == etImage)
        c = ImageWidget;
    else
        return nullptr;
    TqvPDFViewerWidget* w = c.Create(APageElement, AOwner, AViewer);
    w->SetPageElement(APageElement);
    w->setParent(AOwner);
    return w;
}

// ---- The process-wide manager ----

namespace {

std::unique_ptr<TqvWidgetManager>& GlobalManager()
{
    static std::unique_ptr<TqvWidgetManager> manager;
    return manager;
}

} // namespace

// Returns nullptr before the first EnsureWidgetManager call and after FreeWidgetManager, so check
// the result.
TqvWidgetManager* WidgetManager()
{
    return GlobalManager().get();
}

TqvWidgetManager& EnsureWidgetManager()
{
    if (!GlobalManager())
        GlobalManager() = std::make_unique<TqvWidgetManager>();
    return *GlobalManager();
}

// Drops all registrations and invalidates references from EnsureWidgetManager. A later Ensure
// starts with a new manager.
void FreeWidgetManager()
{
    GlobalManager().reset();
}

void SetImageWidgetClass(const TqvWidgetClass& AWidget)
{
    EnsureWidgetManager().ImageWidget = AWidget;
}

void RegisterFormWidgetClass(const TqvWidgetClass& AWidget, const TqvFormFieldClass& AFormFieldClass)
{
    EnsureWidgetManager().RegisterFormWidget(AWidget, AFormFieldClass);
}

void RegisterAnnotWidgetClass(const TqvWidgetClass& AWidget, const TqvAnnotClass& AAnnotClass)
{
    EnsureWidgetManager().RegisterAnnotWidget(AWidget, AAnnotClass);
}

// ImageWidget serves as the mark that registration has run. Calling SetImageWidgetClass with a
// class beforehand therefore makes this return at once, leaving the annotation and form classes
// unregistered; replace the image class afterwards instead.
void registerViewerWidgets()
{
    // Once per process: a second call would stack the pairs again.
    if (WidgetManager() && WidgetManager()->ImageWidget)
        return;
    EnsureWidgetManager();
    RegisterPageElementWidgets();
    RegisterAnnotWidgets();
    RegisterFormWidgets();
}

} // namespace qv
