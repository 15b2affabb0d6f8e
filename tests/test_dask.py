"""One query over many files as a Dask bag, on worker processes of this machine."""

import distributed
import pytest

import tarnwick
import tarnwick.dask

QUERY = "//item/name | //item/@id"

DOCUMENTS = {
    "catalog.xml": (
        '<catalog><item id="1"><name>Tolerant Parsing &amp; You</name></item>'
        '<item id="2"><name><![CDATA[a &amp; b]]></name></item></catalog>'
    ),
    "empty.xml": "<catalog/>",
    "refs.xml": '<catalog><item id="&#51;"><name>&lt;&#x3B1;&gt;</name></item></catalog>',
    "broken.xml": '<catalog><item id="4"><name>unclosed',
}
# The decoded string values, as a user reads them.
EXPECTED = {
    "catalog.xml": ["1", "Tolerant Parsing & You", "2", "a &amp; b"],
    "empty.xml": [],
    "refs.xml": ["3", "<\u03b1>"],
    "broken.xml": ["4", "unclosed"],
}

@pytest.fixture
def paths(tmp_path):
    names = []
    for name, text in DOCUMENTS.items():
        (tmp_path / name).write_text(text, encoding="utf-8")
        names.append(str(tmp_path / name))
    # Repeated, so that the bag has more elements than partitions.
    return names * 3


def plain_loop(paths, xpath):
    return [(path, [tarnwick.unescape(match) for match in tarnwick.parse_file(path).xpath(xpath)]) for path in paths]


@pytest.fixture(scope="module")
def cluster_client():
    # Worker processes on this machine only, reached over the loopback
    # interface; no dashboard.
    with distributed.LocalCluster(
        n_workers=2,
        threads_per_worker=1,
        processes=True,
        host="127.0.0.1",
        dashboard_address=None,
        worker_dashboard_address=None,
    ) as cluster, distributed.Client(cluster) as client:
        yield client


def test_cluster_gives_what_a_plain_loop_gives(cluster_client, paths):
    bag = tarnwick.dask.query_files(paths, QUERY, npartitions=4)
    results = bag.compute(scheduler=cluster_client)
    assert results == plain_loop(paths, QUERY)
    assert [values for _, values in results[:4]] == list(EXPECTED.values())


def test_the_same_code_on_one_machine_without_a_cluster(paths):
    assert tarnwick.dask.query_files(paths, QUERY).compute(scheduler="processes") == plain_loop(paths, QUERY)


def test_nothing_is_read_until_the_bag_is_computed(tmp_path):
    missing = str(tmp_path / "missing.xml")
    bag = tarnwick.dask.query_files([missing], QUERY)
    with pytest.raises(RuntimeError, match="Cannot open file: "):
        bag.compute(scheduler="sync")


def test_no_paths_give_an_empty_bag():
    assert tarnwick.dask.query_files([], QUERY).compute(scheduler="sync") == []


def test_path_objects_come_back_as_strings(tmp_path):
    path = tmp_path / "empty.xml"
    path.write_text("<catalog/>")
    assert tarnwick.dask.query_files([path], "//item").compute(scheduler="sync") == [(str(path), [])]
