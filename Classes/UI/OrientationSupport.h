#pragma once
// The orientation toolkit shared by the view controllers, the engine view and the splash: rotation
// transforms between the four orientations (1 portrait, 2 portrait upside down, 3 landscape left,
// 4 landscape right), the orientation a rotation leads to, and the launch-image names to try.

#include <string>
#include <vector>

// A 2D affine transform (a b; c d) with translation (tx, ty), applied to row vectors.
struct AffineTransform
{
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};
AffineTransform RotationTransform(double radians);
// first followed by second.
AffineTransform ConcatTransforms(const AffineTransform& first, const AffineTransform& second);
AffineTransform InvertTransform(const AffineTransform& t);

AffineTransform TransformForOrientation(int orientation);
AffineTransform TransformBetweenOrientations(int from, int to);
int ClampOrientation(int orientation);
unsigned ClampOrientation(unsigned orientation);
// The orientation of a controller whose screen-space origin lands at (x, y) in the screen's fixed
// coordinate space.
int OrientationFromFixedOrigin(double x, double y);
// The orientation reached from o by the rotation of transform (a multiple of 90 degrees).
int OrientationAfterTransform(int orientation, const AffineTransform& transform);

// What ApplyOrientationTransform gives a view: its new transform and bounds size.
struct OrientedView
{
    AffineTransform transform;
    double width = 0, height = 0;
};
OrientedView ApplyOrientationTransform(int controllerOrientation, const AffineTransform& currentTransform,
                                       double width, double height, int orientation);

// Supported orientations of the splash (a portrait, upside down, landscape left, landscape right).
struct OrientationMask
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeLeft = false;
    bool landscapeRight = false;
};
// Launch-image names in the order they are tried (pad: true for a tablet).
std::vector<std::string> LaunchImageNames(bool pad, const OrientationMask& mask, double width, double height,
                                          int orientation, double scale);
