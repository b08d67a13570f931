#include "Classes/UI/OrientationSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

AffineTransform RotationTransform(double radians)
{
    AffineTransform t;
    t.a = std::cos(radians);
    t.b = std::sin(radians);
    t.c = -t.b;
    t.d = t.a;
    return t;
}

AffineTransform ConcatTransforms(const AffineTransform& t1, const AffineTransform& t2)
{
    AffineTransform r;
    r.a = t1.a * t2.a + t1.b * t2.c;
    r.b = t1.a * t2.b + t1.b * t2.d;
    r.c = t1.c * t2.a + t1.d * t2.c;
    r.d = t1.c * t2.b + t1.d * t2.d;
    r.tx = t1.tx * t2.a + t1.ty * t2.c + t2.tx;
    r.ty = t1.tx * t2.b + t1.ty * t2.d + t2.ty;
    return r;
}

AffineTransform InvertTransform(const AffineTransform& t)
{
    double det = t.a * t.d - t.b * t.c;
    if (det == 0.0)
        return t;
    AffineTransform r;
    r.a = t.d / det;
    r.b = -t.b / det;
    r.c = -t.c / det;
    r.d = t.a / det;
    r.tx = -(t.tx * r.a + t.ty * r.c);
    r.ty = -(t.tx * r.b + t.ty * r.d);
    return r;
}

AffineTransform TransformForOrientation(int orientation)
{
    switch (orientation)
    {
        case 2: return RotationTransform(M_PI);
        case 3: return RotationTransform(M_PI / 2);
        case 4: return RotationTransform(-M_PI / 2);
        default: return AffineTransform();
    }
}

AffineTransform TransformBetweenOrientations(int from, int to)
{
    return ConcatTransforms(InvertTransform(TransformForOrientation(from)), TransformForOrientation(to));
}

int ClampOrientation(int orientation)
{
    return orientation > 4 ? 1 : orientation;
}

unsigned ClampOrientation(unsigned orientation)
{
    return orientation > 4 ? 1u : orientation;
}

int OrientationFromFixedOrigin(double x, double y)
{
    const double eps = 1.0 / 8388608.0; // 2^-23
    bool xZero = std::fabs(x) < eps, yZero = std::fabs(y) < eps;
    int o = xZero && yZero ? 1 : xZero ? 4 : yZero ? 3 : 2;
    return ClampOrientation(o);
}

int OrientationAfterTransform(int orientation, const AffineTransform& transform)
{
    int degrees = static_cast<int>(std::lround(std::atan2(transform.b, transform.a) * 57.29577951308232));
    if (degrees != 0 && degrees != 90 && degrees != -90 && degrees != 180 && degrees != -180)
    {
        std::fprintf(stderr, "Assertion failed: rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180\n");
        std::abort();
    }
    if (degrees == 0)
        return orientation;
    if (orientation < 1 || orientation > 4)
    {
        std::printf("rotation unhandled: %d\n", degrees);
        return orientation;
    }
    static const int kHalfTurn[4] = {2, 1, 4, 3};
    static const int kQuarter[4] = {3, 4, 2, 1};
    static const int kMinusQuarter[4] = {4, 3, 1, 2};
    int i = orientation - 1;
    return degrees == 90 ? kQuarter[i] : degrees == -90 ? kMinusQuarter[i] : kHalfTurn[i];
}

OrientedView ApplyOrientationTransform(int controllerOrientation, const AffineTransform& currentTransform,
                                       double width, double height, int orientation)
{
    AffineTransform t = TransformBetweenOrientations(controllerOrientation, orientation);
    AffineTransform r = ConcatTransforms(InvertTransform(currentTransform), t);
    OrientedView v;
    v.transform = t;
    v.width = std::fabs(width * r.a + height * r.c);
    v.height = std::fabs(width * r.b + height * r.d);
    return v;
}

std::vector<std::string> LaunchImageNames(bool pad, const OrientationMask& mask, double width, double height,
                                          int orientation, double scale)
{
    bool portraitSide = mask.portrait || mask.portraitUpsideDown;
    bool landscapeSide = mask.landscapeLeft || mask.landscapeRight;
    const char* suffix;
    if ((orientation == 1 || orientation == 2) && portraitSide)
        suffix = "-Portrait";
    else if ((orientation == 3 || orientation == 4) && landscapeSide)
        suffix = "-Landscape";
    else
        suffix = portraitSide ? "-Portrait" : "-Landscape";

    std::vector<std::string> names;
    auto is = [&](double v) { return width == v || height == v; };
    char buf[128];
    if (pad)
    {
        std::snprintf(buf, sizeof(buf), "LaunchImage%s%s%s~ipad", "-700", suffix, scale > 1.0 ? "@2x" : "");
        names.push_back(buf);
        names.push_back("LaunchImage");
        return names;
    }
    if (is(568))
    {
        names.push_back("LaunchImage-700-568h@2x");
        names.push_back("LaunchImage~568h");
    }
    else if (is(667))
    {
        if (scale < 2.0)
            names.push_back("LaunchImage-800-667h");
        names.push_back("LaunchImage-800-667h@2x");
        names.push_back("LaunchImage~667h");
    }
    else if (is(736))
    {
        if (scale < 3.0)
        {
            std::snprintf(buf, sizeof(buf), "LaunchImage-800%s-736h", suffix);
            names.push_back(buf);
        }
        std::snprintf(buf, sizeof(buf), "LaunchImage-800%s-736h@3x", suffix);
        names.push_back(buf);
        names.push_back("LaunchImage~736h");
    }
    else if (is(812))
    {
        if (scale < 3.0)
        {
            std::snprintf(buf, sizeof(buf), "LaunchImage-1100%s-2436h", suffix);
            names.push_back(buf);
        }
        std::snprintf(buf, sizeof(buf), "LaunchImage-1100%s-2436h@3x", suffix);
        names.push_back(buf);
    }
    if (scale > 1.0)
        names.push_back("LaunchImage@2x");
    names.push_back("LaunchImage");
    return names;
}
