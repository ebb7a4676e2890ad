// Distance on the WGS-84 ellipsoid (Andoyer-Lambert), for speeds worked out from fixes.
#pragma once

// Kilometres between two points given in degrees; 0 for equal points.
double EllipsoidDistance(double lat1, double lon1, double lat2, double lon2);
