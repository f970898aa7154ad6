// The registry that tells page surfaces which widget shows which model object: pairs of a widget
// class and a model class (annotation wrappers, form-field wrappers), plus the widget classes of
// page elements. A pair matches an object of its model class or of any descendant; among the
// matching pairs the last registered wins, so a pair for a derived class registered after its
// base's pair serves that class and the base pair serves the rest.
//
// Classes are values here: a widget class carries its type, its instance test and its maker, a
// model class its type and its instance test (a dynamic_cast). registerViewerWidgets() fills the
// one process-wide manager; nothing registers from a static initialiser.
#pragma once

#include <QWidget>

#include <memory>
#include <typeindex>
#include <vector>

#include "core/qvObject.h"
#include "viewer/qvViewerWidget.h"

namespace qv {

class TqvPDFViewer;
class TqvPDFPageElement;

// A widget class: its type, "is this widget one of mine" and its virtual constructor.
struct TqvWidgetClass {
    std::type_index Type = typeid(void);
    bool (*IsInstance)(const TqvPDFViewerWidget*) = nullptr;
    TqvPDFViewerWidget* (*Create)(TqvObject* APageElement, QWidget* AOwner, TqvPDFViewer* AViewer) = nullptr;
    explicit operator bool() const { return Create != nullptr; }
    bool operator==(const TqvWidgetClass& Other) const { return Type == Other.Type; }
};

// A model class: its type and "is this object one of mine (or of a descendant)".
struct TqvModelClass {
    std::type_index Type = typeid(void);
    bool (*IsInstance)(const TqvObject*) = nullptr;
    explicit operator bool() const { return IsInstance != nullptr; }
    bool operator==(const TqvModelClass& Other) const { return Type == Other.Type; }
};
using TqvAnnotClass = TqvModelClass;
using TqvFormFieldClass = TqvModelClass;

template <class W>
TqvWidgetClass WidgetClassOf()
{
    return {typeid(W), [](const TqvPDFViewerWidget* w) { return dynamic_cast<const W*>(w) != nullptr; },
            [](TqvObject* e, QWidget* o, TqvPDFViewer* v) -> TqvPDFViewerWidget* { return new W(e, o, v); }};
}

template <class M>
TqvModelClass ModelClassOf()
{
    return {typeid(M), [](const TqvObject* m) { return dynamic_cast<const M*>(m) != nullptr; }};
}

class TqvWidgetManager {
public:
    void RegisterAnnotWidget(const TqvWidgetClass& AWidget, const TqvAnnotClass& AAnnotClass);
    void UnRegisterAnnotWidget(const TqvWidgetClass& Value);
    void RegisterFormWidget(const TqvWidgetClass& AWidget, const TqvFormFieldClass& AFormFieldClass);
    void UnRegisterFormWidget(const TqvWidgetClass& Value);
    // First index of the class in its list, or -1.
    int LookupAnnot(const TqvAnnotClass& Value) const { return IndexOf(FAnnotList, Value); }
    int LookupAnnotWidget(const TqvWidgetClass& Value) const { return IndexOf(FAnnotWidgetList, Value); }
    int LookupFormField(const TqvFormFieldClass& Value) const { return IndexOf(FFormFieldList, Value); }
    int LookupFormWidget(const TqvWidgetClass& Value) const { return IndexOf(FFormWidgetList, Value); }
    int AnnotPairCount() const { return static_cast<int>(FAnnotList.size()); }
    int FormPairCount() const { return static_cast<int>(FFormFieldList.size()); }

    // The widget class of the last pair whose model class the object is (or descends from); empty
    // when none.
    TqvWidgetClass getAnnotWidgetClass(const TqvObject* Annot) const;
    TqvWidgetClass getFormWidgetClass(const TqvObject* AFormField) const;
    // The model class of the last pair whose widget class the widget is; empty when none.
    TqvFormFieldClass getFormFieldClass(const TqvPDFViewerWidget* AWidget) const;

    // New widgets parented to AOwner, or nullptr when no class serves the object. An annotation
    // widget is placed at the wrapper's rectangle as it comes, a form widget at the field's Rect;
    // a content widget places itself in its first UpdateWidget.
    TqvPDFViewerWidget* CreateAnnotWidget(QWidget* AOwner, TqvPDFViewer* AViewer, TqvObject* AAnnotation);
    TqvPDFViewerWidget* CreateFormWidget(QWidget* AOwner, TqvPDFViewer* AViewer, TqvObject* AFormField);
    TqvPDFViewerWidget* CreateContentWidget(QWidget* AOwner, TqvPDFViewer* AViewer, TqvPDFPageElement* APageElement);

    // Text elements never get one in this system.
    TqvWidgetClass TextWidget;
    TqvWidgetClass ImageWidget;

private:
    // In the header: the inline lookups above use it from other units.
    template <class C>
    static int IndexOf(const std::vector<C>& List, const C& Value)
    {
        for (size_t i = 0; i < List.size(); ++i)
            if (List[i] == Value)
                return static_cast<int>(i);
        return -1;
    }
    static void Register(std::vector<TqvWidgetClass>& Widgets, std::vector<TqvModelClass>& Models,
                         const TqvWidgetClass& W, const TqvModelClass& M);
    static void UnRegister(std::vector<TqvWidgetClass>& Widgets, std::vector<TqvModelClass>& Models,
                           const TqvWidgetClass& W);
    static TqvWidgetClass Find(const std::vector<TqvWidgetClass>& Widgets, const std::vector<TqvModelClass>& Models,
                               const TqvObject* Object);

    std::vector<TqvWidgetClass> FFormWidgetList;
    std::vector<TqvFormFieldClass> FFormFieldList; // entry i belongs to FFormWidgetList[i]
    std::vector<TqvWidgetClass> FAnnotWidgetList;
    std::vector<TqvAnnotClass> FAnnotList; // entry i belongs to FAnnotWidgetList[i]
};

// The process-wide manager; nullptr until made.
TqvWidgetManager* WidgetManager();
// Makes the manager when there is none.
TqvWidgetManager& EnsureWidgetManager();
void FreeWidgetManager();
void SetImageWidgetClass(const TqvWidgetClass& AWidget);
void RegisterFormWidgetClass(const TqvWidgetClass& AWidget, const TqvFormFieldClass& AFormFieldClass);
void RegisterAnnotWidgetClass(const TqvWidgetClass& AWidget, const TqvAnnotClass& AAnnotClass);

// Registers the page-element, annotation and form widgets, in that order; main and the test
// programs call it once at start-up.
void registerViewerWidgets();

} // namespace qv
