# The one place that holds the hosts this build talks to. Everything that names a host
# (security policy, HTTP allow-list, update endpoint, the web client's base URL) is derived
# from these values. A release build overrides them on the cmake command line.

set(QUENMAR_PRODUCT_NAME "Quenmar")
set(QUENMAR_VERSION "6.1.68")
# The day this version was released (the AppStream release entry and the package changelog).
set(QUENMAR_RELEASE_DATE "2026-12-16")
set(QUENMAR_IDENTIFIER "com.vellumark.quenmar")

set(QUENMAR_BACKEND_ORIGIN "http://127.0.0.1:8787" CACHE STRING
    "Origin of the platform back end (scheme://host[:port], no trailing slash)")
set(QUENMAR_MAP_SCRIPT_HOST "map.qq.com" CACHE STRING "Map vendor's script host")
set(QUENMAR_MAP_API_HOST "apis.map.qq.com" CACHE STRING "Map vendor's API host")
set(QUENMAR_MAP_STATIC_HOST "gtimg.com" CACHE STRING "Map vendor's static-content host (subdomains are used)")
set(QUENMAR_MAP_IMAGE_HOST "qpic.cn" CACHE STRING "Map vendor's image host (subdomains are used)")
set(QUENMAR_MAP_SCRIPT_ORIGIN "" CACHE STRING
    "Test builds only: the fake map vendor's plain-http loopback origin (http://127.0.0.1:PORT), \
which then stands in for the script host; empty in a release build")
set(QUENMAR_UPDATER_PUBKEY "" CACHE STRING
    "Base64 minisign public key that installer signatures are verified against")

# The framework's own schemes and its IPC origin, as they appear in the policy.
set(QUENMAR_APP_SCHEME "quenmar")
set(QUENMAR_IPC_SCHEME "ipc")
set(QUENMAR_IPC_ORIGIN "http://ipc.localhost")
# The coverage map's frame: the same scheme on a host of its own, so the vendor's scripts run
# under an origin that is not the application's and that the bridge does not serve.
set(QUENMAR_MAP_FRAME_HOST "map")
set(QUENMAR_APP_ORIGIN "${QUENMAR_APP_SCHEME}://localhost")
set(QUENMAR_MAP_FRAME_ORIGIN "${QUENMAR_APP_SCHEME}://${QUENMAR_MAP_FRAME_HOST}")

string(REGEX REPLACE "/+$" "" QUENMAR_BACKEND_ORIGIN "${QUENMAR_BACKEND_ORIGIN}")
if(NOT QUENMAR_BACKEND_ORIGIN MATCHES "^https?://[^/]+$")
  message(FATAL_ERROR "QUENMAR_BACKEND_ORIGIN must be scheme://host[:port], got '${QUENMAR_BACKEND_ORIGIN}'")
endif()

set(_script "https://${QUENMAR_MAP_SCRIPT_HOST}")
set(_script_sub "https://*.${QUENMAR_MAP_SCRIPT_HOST}")
set(_api "https://${QUENMAR_MAP_API_HOST}")
set(_static_sub "https://*.${QUENMAR_MAP_STATIC_HOST}")
set(_image_sub "https://*.${QUENMAR_MAP_IMAGE_HOST}")
set(_be "${QUENMAR_BACKEND_ORIGIN}")

# Where the coverage map loads the vendor's scripts from: the script host over https, or in a
# test build the fake vendor on loopback. That origin is then named, exactly and only as itself,
# beside the script host in the policy and the allow-list.
set(_map_test "")
if(QUENMAR_MAP_SCRIPT_ORIGIN STREQUAL "")
  set(QUENMAR_MAP_ORIGIN "${_script}")
elseif(QUENMAR_MAP_SCRIPT_ORIGIN MATCHES "^http://(127\\.0\\.0\\.1|localhost)(:[0-9]+)?$")
  set(QUENMAR_MAP_ORIGIN "${QUENMAR_MAP_SCRIPT_ORIGIN}")
  set(_map_test " ${QUENMAR_MAP_SCRIPT_ORIGIN}")
else()
  message(FATAL_ERROR "QUENMAR_MAP_SCRIPT_ORIGIN must be empty or http://127.0.0.1[:PORT] / http://localhost[:PORT], "
                      "got '${QUENMAR_MAP_SCRIPT_ORIGIN}'")
endif()
# The vendor's https sources of script-src: the hosts the main script named by the bootstrap may come from.
set(QUENMAR_MAP_HOSTS "${_script} ${_script_sub} ${_api} ${_static_sub} ${_image_sub}")

# Outside the host (the browser tests, the development server) the page is served over plain
# http on loopback, and the frame by the same server under the other loopback name.
set(_frame_test "")
if(NOT QUENMAR_MAP_SCRIPT_ORIGIN STREQUAL "")
  set(_frame_test " http://localhost:* http://127.0.0.1:*")
endif()

# What every document of this build refuses: plugins, a changed base address, form submissions.
set(_refusals "object-src 'none'" "base-uri 'none'" "form-action 'none'")

# The application's document. Its own code needs no eval and no script of the map vendor: the
# vendor's scripts run in the map's frame, whose origin frame-src admits. Directives in their
# fixed order; sources separated by single blanks.
set(_csp
  "default-src 'self' ${QUENMAR_APP_SCHEME}: ${QUENMAR_IPC_SCHEME}: ${QUENMAR_IPC_ORIGIN}"
  "script-src 'self' 'unsafe-inline' blob: ${_be}"
  "style-src 'self' 'unsafe-inline' ${_script_sub} ${_api} ${_image_sub}"
  "img-src 'self' data: blob: https: http:"
  "connect-src 'self' ${QUENMAR_IPC_SCHEME}: ${QUENMAR_IPC_ORIGIN} ${_be} ${_script_sub} ${_api} ${_static_sub} ${_image_sub} http://localhost:5103"
  "font-src 'self' data: ${_script_sub} ${_api} ${_image_sub}"
  "worker-src 'self' blob:"
  "child-src 'self' blob:"
  "frame-src 'self' blob: ${_api} ${QUENMAR_MAP_FRAME_ORIGIN}${_frame_test}"
  "frame-ancestors 'none'"
  ${_refusals})
list(JOIN _csp "; " QUENMAR_CSP)

# The map's frame: what the vendor's API needs, and nothing of the application (no back end,
# no IPC). A meta policy cannot carry frame-ancestors; the frame answers only the application's
# page, whose origin it checks on every message.
set(_frame_csp
  "default-src 'self'"
  "script-src 'self' 'unsafe-eval' 'unsafe-inline' blob: ${_script} ${_script_sub}${_map_test} ${_api} ${_static_sub} ${_image_sub}"
  "style-src 'self' 'unsafe-inline' ${_script_sub} ${_api} ${_image_sub}"
  "img-src 'self' data: blob: https: http:"
  "connect-src 'self' ${_script_sub}${_map_test} ${_api} ${_static_sub} ${_image_sub}"
  "font-src 'self' data: ${_script_sub} ${_api} ${_image_sub}"
  "worker-src 'self' blob:"
  "child-src 'self' blob:"
  "frame-src 'self' blob: ${_api}"
  ${_refusals})
list(JOIN _frame_csp "; " QUENMAR_MAP_FRAME_CSP)

# HTTP allow-list of the HTTP facility, in order.
set(QUENMAR_HTTP_SCOPE
  "${_be}/**"
  "${_script}/**"
  "${_script_sub}/**"
  "${_api}/**"
  "${_static_sub}/**"
  "${_image_sub}/**"
  "http://localhost:5000/**"
  "http://localhost:5103/**")

if(NOT QUENMAR_MAP_SCRIPT_ORIGIN STREQUAL "")
  list(APPEND QUENMAR_HTTP_SCOPE "${QUENMAR_MAP_SCRIPT_ORIGIN}/**")
endif()

set(QUENMAR_UPDATE_ENDPOINT "${_be}/updates/latest.json")
