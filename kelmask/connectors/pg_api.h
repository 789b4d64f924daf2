// libpq, loaded when the first PostgreSQL endpoint opens. Linked in, libpq
// and the TLS, Kerberos and LDAP libraries it needs would be loaded and
// relocated at every start of kelmask: about a third of the start of a job
// that never speaks to PostgreSQL.
#pragma once

#include <libpq-fe.h>

namespace kelmask {

// The libpq functions kelmask calls.
#define KELMASK_PQ_FUNCTIONS(X) \
    X(PQclear) \
    X(PQconnectdbParams) \
    X(PQconninfoFree) \
    X(PQconninfoParse) \
    X(PQdb) \
    X(PQdescribePrepared) \
    X(PQerrorMessage) \
    X(PQexec) \
    X(PQexecParams) \
    X(PQfinish) \
    X(PQfmod) \
    X(PQfname) \
    X(PQfreemem) \
    X(PQftype) \
    X(PQgetCopyData) \
    X(PQgetResult) \
    X(PQgetisnull) \
    X(PQgetvalue) \
    X(PQhost) \
    X(PQnfields) \
    X(PQntuples) \
    X(PQport) \
    X(PQprepare) \
    X(PQputCopyData) \
    X(PQputCopyEnd) \
    X(PQresultErrorMessage) \
    X(PQresultStatus) \
    X(PQsetNoticeProcessor) \
    X(PQstatus) \
    X(PQuser)

// Pointers to them, named as libpq names them: Pq().PQexec(...).
struct PqApi {
#define KELMASK_PQ_POINTER(name) decltype(&::name) name = nullptr;
    KELMASK_PQ_FUNCTIONS(KELMASK_PQ_POINTER)
#undef KELMASK_PQ_POINTER
};

// libpq, loaded once; throws IoError when it or one of its functions is
// missing.
const PqApi &Pq();

}  // namespace kelmask
