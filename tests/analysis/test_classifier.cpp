/*
 * Runs sample texts through both static functions of ZRClassifier and compares them with fixed
 * results. The expected signatures are lower-case words without digits, punctuation or umlauts;
 * the token string is at most the first 12 characters, so "acme gmbh hauptstr" gives "acme gmbh
 * ha". A short signature such as "shop " still counts as a token but gives an empty token string.
 */
#include <gtest/gtest.h>

#include "analysis/classifier.h"

TEST(ZRClassifier, SignatureAndTokenString)
{
    const struct {
        const char* content;
        const char* signature; // nullptr: no tokens
        const char* tokenString;
    } cases[] = {
        { "ACME GmbH\nHauptstr. 12\n12345 Berlin", "acme gmbh hauptstr", "acme gmbh ha" },
        { "Rechnung Nr. 4711\nACME GmbH\r\nHauptstr. 12", "acme gmbh hauptstr", "acme gmbh ha" },
        { "INVOICE 2024\nOrder 7\nBestellnummer 8\nMega Store\nMain Street", "mega store main street", "mega store m" },
        { "12.03.2024\n€ 12,50 %\nab cd\nShop", "shop ", "" },
        { "Müller Bau\nKöln Straße", "mller bau kln strae", "mller bau kl" },
        { "Tiny Shop\nab", "tiny shop ", "tiny shop" }, // the token string is collapsed: 9 characters
        { "  Big    Shop  \n\n   Ltd   Corp ", "big shop ltd corp", "big shop ltd" },
        { "", nullptr, "" },
        { "123\n---\n", nullptr, "" },
    };
    for (const auto& c : cases) {
        const QString content = QString::fromUtf8(c.content);
        const QStringList tokens = ZRClassifier::tokensForText(content);
        // The signature must be the sole token; nullptr demands an empty list, which a list
        // holding one empty text would not satisfy.
        if (c.signature)
            EXPECT_EQ(tokens, QStringList { QString::fromUtf8(c.signature) }) << c.content;
        else
            EXPECT_TRUE(tokens.isEmpty()) << c.content;
        EXPECT_EQ(ZRClassifier::tokenStringForText(content), QString::fromUtf8(c.tokenString)) << c.content;
    }
}
