import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))

import sample_data  # noqa: E402


@pytest.fixture
def five_rule_csv(tmp_path):
    """(csv path, job text writing to out.csv) for a 200-row sample."""
    source = tmp_path / "in.csv"
    sample_data.write_sample_csv(source, 200)
    return source, sample_data.five_rule_job(source, tmp_path / "out.csv")
