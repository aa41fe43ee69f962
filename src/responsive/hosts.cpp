#include "responsive/hosts.h"

#ifndef KESTROM_THUMBNAIL_HOST
#define KESTROM_THUMBNAIL_HOST "thumbnails.invalid"
#endif
#ifndef KESTROM_ICON_HOST
#define KESTROM_ICON_HOST "https://icons.invalid"
#endif
#ifndef KESTROM_FACEBOOK_APP_ID
#define KESTROM_FACEBOOK_APP_ID ""
#endif
#ifndef KESTROM_FACEBOOK_REDIRECT
#define KESTROM_FACEBOOK_REDIRECT "https://facebook-redirect.invalid/"
#endif

namespace Norvander::Responsive::Hosts
{

std::string thumbnails = KESTROM_THUMBNAIL_HOST;
std::string icons = KESTROM_ICON_HOST;
std::string facebookAppId = KESTROM_FACEBOOK_APP_ID;
std::string facebookRedirect = KESTROM_FACEBOOK_REDIRECT;

const char *const youtube = "youtube.com";
const char *const youtubeShort = "youtu.be";
const char *const vimeo = "vimeo.com";
const char *const vimeoPlayer = "player.vimeo.com";
const char *const twitter = "twitter.com";
const char *const facebook = "www.facebook.com";
const char *const linkedin = "www.linkedin.com";
const char *const googleplus = "plus.google.com";

} // namespace Norvander::Responsive::Hosts
