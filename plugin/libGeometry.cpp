// Placeholder bodies until the unit is written.
#include "libGeometry.h"

const double GeomXD::epsilon = 0.01;
bool GeomXD::areEqual(double, double) { return false; }
double GeomXD::toDegree(double) { return 0; }
double GeomXD::toRadiants(double) { return 0; }
double Geom2D::module(const tlp::Coord&) { return 0; }
double Geom2D::dotProduct(const tlp::Coord&, const tlp::Coord&) { return 0; }
double Geom2D::calculateAngle(const tlp::Coord&) { return 0; }
unsigned int Geom2D::getSector(double, unsigned int) { return 0; }
unsigned int Geom2D::getSector(const tlp::Coord&, unsigned int) { return 0; }
tlp::Coord Geom2D::getTangent(const tlp::Coord&, const tlp::Coord&, const tlp::Coord&) { return {}; }
tlp::Coord Geom2D::getPointOnLineProjection(const tlp::Coord&, const tlp::Coord&, const tlp::Coord&) { return {}; }
double Geom2D::getPointToLineDistance(const tlp::Coord&, const tlp::Coord&, const tlp::Coord&) { return 0; }
bool Geom2D::getLineLineIntersection(tlp::Coord&, const tlp::Coord&, const tlp::Coord&, const tlp::Coord&, const tlp::Coord&) { return false; }
bool Geom2D::getSegmSegmIntersection(tlp::Coord&, const tlp::Coord&, const tlp::Coord&, const tlp::Coord&, const tlp::Coord&) { return false; }
bool Geom2D::isPointInLine(const tlp::Coord&, const tlp::Coord&, const tlp::Coord&) { return false; }
bool Geom2D::isPointInSegment(const tlp::Coord&, const tlp::Coord&, const tlp::Coord&) { return false; }
bool Geom2D::isPointInPolygon(const tlp::Coord&, const std::vector<tlp::Coord>&) { return false; }
double Geom2D::getPolygonArea(const std::vector<tlp::Coord>&) { return 0; }
tlp::Coord Geom2D::getPointOnLineProjection(tlp::node, tlp::edge, tlp::Graph*, tlp::LayoutProperty*) { return {}; }
double Geom2D::getNodeNodeDist(tlp::node, tlp::node, tlp::LayoutProperty*, tlp::SizeProperty*) { return 0; }
double Geom2D::getNodeEdgeDist(tlp::Graph*, tlp::node, tlp::edge, tlp::LayoutProperty*, tlp::SizeProperty*) { return 0; }
bool Geom2D::isPointInPolygon(const tlp::Coord&, const std::vector<tlp::node>&, tlp::LayoutProperty*) { return false; }
bool Geom2D::isPointInPolygon(tlp::node, const std::vector<tlp::node>&, tlp::LayoutProperty*) { return false; }
double Geom2D::getPolygonArea(const std::vector<tlp::node>&, tlp::LayoutProperty*) { return 0; }
double Geom2D::edgeLength(tlp::edge, tlp::Graph*, tlp::LayoutProperty*) { return 0; }
tlp::Coord Geom2D::getTangent(tlp::edge, tlp::node, tlp::edge, tlp::Graph*, tlp::LayoutProperty*) { return {}; }
tlp::Coord Geom2D::getPointOnLineProjection(const tlp::Coord&, tlp::edge, tlp::Graph*, tlp::LayoutProperty*) { return {}; }
double Geom2D::getPointToLineDistance(const tlp::Coord&, tlp::edge, tlp::Graph*, tlp::LayoutProperty*) { return 0; }
double Geom2D::getPointToLineDistance(tlp::node, tlp::edge, tlp::Graph*, tlp::LayoutProperty*) { return 0; }
bool Geom2D::getLineLineIntersection(tlp::Coord&, tlp::edge, tlp::edge, tlp::Graph*, tlp::LayoutProperty*) { return false; }
bool Geom2D::getSegmSegmIntersection(tlp::Coord&, tlp::edge, tlp::edge, tlp::Graph*, tlp::LayoutProperty*) { return false; }
bool Geom2D::isPointInLine(const tlp::Coord&, tlp::edge, tlp::Graph*, tlp::LayoutProperty*) { return false; }
bool Geom2D::isPointInLine(tlp::node, tlp::edge, tlp::Graph*, tlp::LayoutProperty*) { return false; }
bool Geom2D::isPointInSegment(const tlp::Coord&, tlp::edge, tlp::Graph*, tlp::LayoutProperty*) { return false; }
bool Geom2D::isPointInSegment(tlp::node, tlp::edge, tlp::Graph*, tlp::LayoutProperty*) { return false; }
double Geom2D::getMinNodeNodeDist(tlp::Graph*, tlp::LayoutProperty*, tlp::SizeProperty*) { return 0; }
double Geom2D::getMinNodeEdgeDist(tlp::Graph*, tlp::LayoutProperty*, tlp::SizeProperty*) { return 0; }
