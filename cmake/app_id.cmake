# The application's reverse-DNS id (desktop entry, AppStream component, icon name), derived from
# the support host so that a build for another host names its own files: vorlix.app gives
# app.vorlix.Vorlix.

# vorlix_app_id_from_host(<host> <out-var>)
function(vorlix_app_id_from_host host out)
  string(TOLOWER "${host}" host)
  # A port or a path is not part of the name.
  string(REGEX REPLACE "[:/].*$" "" host "${host}")
  string(REPLACE "." ";" labels "${host}")
  list(REVERSE labels)
  list(JOIN labels "." id)
  # AppStream and D-Bus names allow no hyphen; the usual spelling swaps it for an underscore.
  string(REPLACE "-" "_" id "${id}")
  if(NOT id MATCHES "^[a-z0-9_]+(\\.[a-z0-9_]+)+$")
    message(FATAL_ERROR "VORLIX_SUPPORT_HOST '${host}' gives no usable application id ('${id}')")
  endif()
  set(${out} "${id}.Vorlix" PARENT_SCOPE)
endfunction()

vorlix_app_id_from_host("${VORLIX_SUPPORT_HOST}" VORLIX_APP_ID)
