"""kel on Dask: mask a dask.dataframe partition by partition.

Every worker process starts the framework once; each of its threads keeps
one provider instance per rule of the job, reused for every partition the
thread masks (the job travels as its text and is restored once per process).

Deterministic rules give the same values whatever the partitioning. Rules
that draw random values or count (the random method, VRAX_FLAG_CCN_RANDOM,
VRAX_FLAG_US_REISSUE, e-mail addresses built with a counter) restart in
every partition: on more than one partition they repeat values and differ
from a single-process run. ``mask`` warns about them.
"""

import warnings

from . import Job


class PartitionStabilityWarning(UserWarning):
    """The job has rules whose results depend on the partitioning."""


def unstable_message(job):
    """The warning text for `job`, or None when every rule is partition-stable."""
    unstable = job.unstable_rules()
    if not unstable:
        return None
    return ("results of these rules depend on the partitioning (each partition restarts their counters "
            "and random draws): " + "; ".join("rule '%s': %s" % (rule, reason) for rule, reason in unstable))


def warn_unstable(job, partitions, stacklevel=3):
    if partitions > 1:
        message = unstable_message(job)
        if message:
            warnings.warn(message, PartitionStabilityWarning, stacklevel=stacklevel)


def _mask_partition(frame, job):
    return job._mask(frame)[0]


def mask(ddf, job):
    """A masked dask.dataframe: `job` (a kel.Job, a job file path or YAML
    text) masks every partition with Job.mask_frame on the workers."""
    if not isinstance(job, Job):
        job = Job.from_yaml(job)
    warn_unstable(job, ddf.npartitions)
    return ddf.map_partitions(_mask_partition, job, meta=ddf._meta)
