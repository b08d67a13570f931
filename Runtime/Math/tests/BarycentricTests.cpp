#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Barycentric.h"

TEST(Barycentric, VerticesCentreAndDegenerateTriangles)
{
    const Vector3f a(0, 0, 0), b(2, 0, 1), c(0, 2, 1);
    EXPECT_EQ(Vector3f(1, 0, 0), Barycentric(a, b, c, a));
    const Vector3f w = Barycentric(a, b, c, (a + b + c) * (1.0f / 3.0f));
    EXPECT_NEAR(1.0f / 3.0f, w.x, 1e-6f);
    EXPECT_NEAR(1.0f / 3.0f, w.y, 1e-6f);
    EXPECT_NEAR(1.0f / 3.0f, w.z, 1e-6f);
    EXPECT_FALSE(std::isfinite(Barycentric(a, a, a, b).x));
}
