# Tests of the common views and formatting helpers.
