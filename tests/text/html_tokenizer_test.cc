#include <gtest/gtest.h>
TEST(HtmlTokenizer, Placeholder) {}
