#include <gtest/gtest.h>

#include "core/qvCrypt.h"

using namespace qv;

TEST(qvCrypt, PublishedSettingsHoldValuesOnly)
{
    TqvPDFEncryptionSettings s;
    EXPECT_FALSE(s.GetEnabled());
    EXPECT_EQ(s.GetLevel(), qvCrypt::el40bit);
    EXPECT_TRUE(s.GetOwnerPassword().empty());
    EXPECT_TRUE(s.GetUserPassword().empty());
    EXPECT_EQ(s.GetUserPermissions().Bits(), 0);

    s.SetEnabled(true);
    s.SetLevel(qvCrypt::el128bit);
    s.SetOwnerPassword("owner");
    s.SetUserPassword("user");
    s.SetUserPermissions({qvCrypt::AllowPrint, qvCrypt::AllowHighResPrint});
    // The set is the security handler's permission byte.
    EXPECT_EQ(s.GetUserPermissions().Bits(), 132);

    TqvPDFEncryptionSettings copy;
    copy.Assign(s);
    EXPECT_TRUE(copy.GetEnabled());
    EXPECT_EQ(copy.GetOwnerPassword(), "owner");
    EXPECT_EQ(copy.GetUserPermissions(), s.GetUserPermissions());

    // Nothing of one document's settings survives a reset for the next.
    copy.Clear();
    EXPECT_FALSE(copy.GetEnabled());
    EXPECT_EQ(copy.GetLevel(), qvCrypt::el40bit);
    EXPECT_TRUE(copy.GetOwnerPassword().empty() && copy.GetUserPassword().empty());
    EXPECT_EQ(copy.GetUserPermissions().Bits(), 0);
}
