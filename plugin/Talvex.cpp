// Placeholder bodies until the unit is written.
#include "Talvex.h"

#include <tulip/PluginLister.h>

Talvex::~Talvex() {}
std::string Talvex::name() const { return "Talvex"; }
std::string Talvex::group() const { return "Force Directed"; }
std::string Talvex::author() const { return ""; }
std::string Talvex::date() const { return "08/10/2010"; }
std::string Talvex::info() const { return "Alpha"; }
std::string Talvex::release() const { return "1.1"; }
std::string Talvex::tulipRelease() const { return TULIP_VERSION; }
Talvex::Talvex(const tlp::PluginContext* context) : tlp::LayoutAlgorithm(context) {}
bool Talvex::run() { return true; }
tlp::Plugin* TalvexFactory::createPluginObject(tlp::PluginContext* context) { return new Talvex(context); }
TalvexFactory::TalvexFactory() { tlp::PluginLister::registerPlugin(this); }
