#pragma once
#include <string>

namespace Norvander::Responsive::Hosts
{

// The outside servers that documents reach while they are rendered. The networks' own hosts are fixed; the
// services of our own (thumbnails, icons) and the Facebook application are build options whose defaults lie under
// ".invalid", so an unconfigured build calls no stranger's server and fails visibly. Set once before rendering
// (tests point them at loopback); read by the rendering threads afterwards.

/// Host (with an optional port and path) of the video still service: "http://<host>/<provider>/<id>".
extern std::string thumbnails;
/// Base address (scheme, host, optional port and path) of the social icon server.
extern std::string icons;
/// Facebook's application id and redirect address for share dialogs.
extern std::string facebookAppId;
extern std::string facebookRedirect;

// The video providers' public hosts.
extern const char *const youtube;
extern const char *const youtubeShort;
extern const char *const vimeo;
extern const char *const vimeoPlayer;
// The social networks' public hosts.
extern const char *const twitter;
extern const char *const facebook;
extern const char *const linkedin;
extern const char *const googleplus;

} // namespace Norvander::Responsive::Hosts
