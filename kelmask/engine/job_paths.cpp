// Relative paths of a job file are taken from the job file's folder: a job
// and the files beside it can be moved or run from anywhere together.
#include <filesystem>

#include "job.h"

namespace kelmask {

namespace {

std::string FolderOf(const std::string &file) {
    size_t slash = file.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : file.substr(0, slash);
}

void Resolve(const std::string &folder, std::string *path) {
    if (folder.empty() || path->empty() || (*path)[0] == '/') return;
    *path = (std::filesystem::path(folder) / *path).lexically_normal().string();
}

void ResolveEndpoint(const std::string &folder, Endpoint *e) {
    if (e->kind == EndpointKind::Csv && e->path != "-") Resolve(folder, &e->path);
    // ":memory:" and the empty name are SQLite's private databases, not files.
    if (e->kind == EndpointKind::Sqlite && e->path != ":memory:") Resolve(folder, &e->path);
}

}  // namespace

void ResolveJobPaths(Job *job) {
    std::string folder = FolderOf(job->file);
    if (folder.empty()) return;  // the job is in the current folder
    ResolveEndpoint(folder, &job->source);
    ResolveEndpoint(folder, &job->target);
    // The lookup provider opens a database operand holding '/' and no '='
    // as a SQLite file, relative to the current folder: give it the path
    // from the job's folder.
    for (Rule &rule : job->rules)
        for (OperandSetting &o : rule.operands)
            if (o.id == VRAX_OPR_LKP_DATABASE && o.hasText && o.text.find('=') == std::string::npos &&
                o.text.find('/') != std::string::npos)
                Resolve(folder, &o.text);
}

}  // namespace kelmask
