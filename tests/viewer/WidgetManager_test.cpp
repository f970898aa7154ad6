// The widget registry (pairs of widget and model classes, last match wins), the widget base's
// placement and the surface's owning widget list.
#include <gtest/gtest.h>

#include <QPointer>
#include <QWidget>

#include "components/qvPDFClasses.h"
#include "viewer/qvPageElementWidget.h"
#include "viewer/qvWidgetManager.h"

namespace {

using namespace qv;

// Model classes: a base and a derived one, and an unrelated one.
struct TModelBase : TqvObject {};
struct TModelDerived : TModelBase {};
struct TModelOther : TqvObject {};

struct TW1 : TqvPDFViewerWidget {
    using TqvPDFViewerWidget::TqvPDFViewerWidget;
};
struct TW2 : TqvPDFViewerWidget {
    using TqvPDFViewerWidget::TqvPDFViewerWidget;
};
struct TW3 : TW2 {
    using TW2::TW2;
};

TEST(WidgetManager, RegistrationRules)
{
    const auto w1 = WidgetClassOf<TW1>(), w2 = WidgetClassOf<TW2>();
    const auto base = ModelClassOf<TModelBase>(), derived = ModelClassOf<TModelDerived>();
    {
        // A known model class with a new widget class: replaced in place.
        TqvWidgetManager m;
        m.RegisterAnnotWidget(w1, base);
        m.RegisterAnnotWidget(w2, base);
        EXPECT_EQ(m.AnnotPairCount(), 1);
        EXPECT_EQ(m.LookupAnnotWidget(w2), 0);
        EXPECT_EQ(m.LookupAnnotWidget(w1), -1);
        EXPECT_EQ(m.LookupAnnot(base), 0);
    }
    {
        // One widget class for two model classes: two pairs; unregistering removes only the first.
        TqvWidgetManager m;
        m.RegisterFormWidget(w1, base);
        m.RegisterFormWidget(w1, derived);
        EXPECT_EQ(m.FormPairCount(), 2);
        m.UnRegisterFormWidget(w1);
        EXPECT_EQ(m.FormPairCount(), 1);
        EXPECT_EQ(m.LookupFormField(derived), 0);
        EXPECT_EQ(m.LookupFormField(base), -1);
        m.UnRegisterFormWidget(w2); // not registered: nothing
        EXPECT_EQ(m.FormPairCount(), 1);
    }
    {
        // The same pair twice stands twice.
        TqvWidgetManager m;
        m.RegisterAnnotWidget(w1, base);
        m.RegisterAnnotWidget(w1, base);
        EXPECT_EQ(m.AnnotPairCount(), 2);
    }
}

TEST(WidgetManager, LastMatchingPairWins)
{
    const auto w1 = WidgetClassOf<TW1>(), w2 = WidgetClassOf<TW2>(), w3 = WidgetClassOf<TW3>();
    TqvWidgetManager m;
    m.RegisterAnnotWidget(w1, ModelClassOf<TModelBase>());
    m.RegisterAnnotWidget(w2, ModelClassOf<TModelDerived>());
    m.RegisterFormWidget(w2, ModelClassOf<TModelBase>());
    m.RegisterFormWidget(w3, ModelClassOf<TModelDerived>());
    TModelBase b;
    TModelDerived d;
    TModelOther o;
    struct Case {
        const TqvObject* Object;
        TqvWidgetClass Annot;
        TqvWidgetClass Form;
    };
    const Case cases[] = {{&b, w1, w2}, {&d, w2, w3}, {&o, {}, {}}, {nullptr, {}, {}}};
    for (const Case& c : cases) {
        EXPECT_EQ(m.getAnnotWidgetClass(c.Object).Type, c.Annot.Type);
        EXPECT_EQ(m.getFormWidgetClass(c.Object).Type, c.Form.Type);
    }
    // The model class of the last pair whose widget class the widget is (TW3 is a TW2).
    QWidget owner;
    TW2 plain(nullptr, &owner, nullptr);
    TW3 derivedWidget(nullptr, &owner, nullptr);
    TW1 unregistered(nullptr, &owner, nullptr);
    EXPECT_EQ(m.getFormFieldClass(&plain).Type, std::type_index(typeid(TModelBase)));
    EXPECT_EQ(m.getFormFieldClass(&derivedWidget).Type, std::type_index(typeid(TModelDerived)));
    EXPECT_FALSE(m.getFormFieldClass(&unregistered));
    // Creation: the registered class, parented to the owner; nothing for an unregistered class.
    TqvPDFViewerWidget* w = m.CreateFormWidget(&owner, nullptr, &d);
    ASSERT_NE(w, nullptr);
    EXPECT_NE(dynamic_cast<TW3*>(w), nullptr);
    EXPECT_EQ(w->parentWidget(), &owner);
    EXPECT_EQ(w->PageElement(), &d);
    EXPECT_EQ(m.CreateFormWidget(&owner, nullptr, &o), nullptr);
}

TEST(WidgetManager, ContentWidgetsOnlyForImages)
{
    ASSERT_NE(WidgetManager(), nullptr); // registered by the test main
    QWidget owner;
    TqvPDFImageElement image;
    TqvPDFTextElement text;
    TqvPDFPageElement path(etPath);
    std::unique_ptr<TqvPDFViewerWidget> w(WidgetManager()->CreateContentWidget(&owner, nullptr, &image));
    ASSERT_NE(w, nullptr);
    EXPECT_NE(dynamic_cast<TqvImageElement*>(w.get()), nullptr);
    EXPECT_EQ(w->PageElement(), &image);
    EXPECT_EQ(WidgetManager()->CreateContentWidget(&owner, nullptr, &text), nullptr);
    EXPECT_EQ(WidgetManager()->CreateContentWidget(&owner, nullptr, &path), nullptr);
}

TEST(WidgetManager, SetRectNormalisesAndKeepsTheValue)
{
    QWidget owner;
    TW1 w(nullptr, &owner, nullptr);
    struct Case {
        TqvRect R;
        QRect Geometry;
    };
    const Case cases[] = {
        {{50.5, 10.2, 10.2, 50.5}, QRect(10, 10, 40, 40)},  // 40.3 rounds to 40, 10.2 to 10
        {{10, 20, 30, 60}, QRect(10, 20, 20, 40)},
        {{2.5, 3.5, 0, 0}, QRect(0, 0, 2, 4)},              // halves to even
        {{-4, -6, 4, 6}, QRect(-4, -6, 8, 12)},
        // Sides of a damaged file past the int range: within Qt's widget limits, no overflow.
        {{200, 0, 1e30, 10}, QRect(200, 0, QWIDGETSIZE_MAX, 10)},
        {{-1e30, 5, 1e30, 6}, QRect(-QWIDGETSIZE_MAX, 5, QWIDGETSIZE_MAX, 1)},
        {{-1e30, -1e30, -1e30, -1e30}, QRect(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX, 0, 0)},
    };
    for (const Case& c : cases) {
        w.SetRect(c.R);
        EXPECT_EQ(w.geometry(), c.Geometry);
        EXPECT_EQ(w.Rect().Left, c.R.Left);
        EXPECT_EQ(w.Rect().Right, c.R.Right);
        EXPECT_EQ(w.Rect().Top, c.R.Top);
        EXPECT_EQ(w.Rect().Bottom, c.R.Bottom);
    }
}

TEST(WidgetManager, ListOwnsItsWidgets)
{
    QWidget owner;
    QPointer<TqvPDFViewerWidget> a, b, c, d;
    {
        TqvViewerWidgetList list;
        list.Add(a = new TW1(nullptr, &owner, nullptr));
        list.Add(b = new TW1(nullptr, &owner, nullptr));
        list.Add(c = new TW1(nullptr, &owner, nullptr));
        list.Add(d = new TW1(nullptr, &owner, nullptr));
        list.Delete(0);
        EXPECT_TRUE(a.isNull());
        list.Extract(c);
        EXPECT_TRUE(c.isNull());
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list[0], b.data());
        list.Clear();
        EXPECT_TRUE(b.isNull());
        EXPECT_TRUE(d.isNull());
        list.Add(a = new TW1(nullptr, &owner, nullptr));
    }
    EXPECT_TRUE(a.isNull()); // destroyed with the list
}

} // namespace
