# What a deployment's issuers and this client must agree on. A deployment that issues its own tickets and proofs
# sets its own values: cmake -DTAVREL_TICKET_SIGNING_LABEL=... and so on.

set(TAVREL_TICKET_SIGNING_LABEL "tavrel-ticket/1" CACHE STRING
  "Stands, with a zero byte after it, in front of a ticket's payload in the data its issuer signs")
set(TAVREL_TICKET_SIGNING_PURPOSE "2.25.8314600125407316001" CACHE STRING
  "The extended key usage that a ticket-signing certificate lists")
set(TAVREL_RELAY_PURPOSE "2.25.8314600125407316002" CACHE STRING
  "The extended key usage that a relay's certificate lists")
set(TAVREL_REQUEST_PROOF_LABEL "tavrel-request-sig/1" CACHE STRING
  "Stands in front of a portal request in the data that the device key signs")
set(TAVREL_REFRESH_PROOF_LABEL "tavrel-refresh-sig/1" CACHE STRING
  "Stands in front of a refresh request in the data that the device key signs")
set(TAVREL_SIGN_IN_CONFIRMATION_LABEL "tavrel-portal-sign-in-confirm/1" CACHE STRING
  "Stands, with a zero byte after it, in front of a sign-in confirmation in the data the portal signs")

set(generated ${PROJECT_BINARY_DIR}/generated)
configure_file(${PROJECT_SOURCE_DIR}/resources/deployment.hpp.in ${generated}/common/deployment.hpp @ONLY)
include_directories(${generated})
