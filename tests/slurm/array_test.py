"""The job array's driver and task script without a cluster: shards cut from a
corpus, tasks run by hand with the real lexora-batch, a killed task, a shard
run twice, and the choice of shards to resubmit (sbatch and squeue replaced by
scripts that record and answer).

  python3 array_test.py LEXORA-ARRAY LEXORA-BATCH-SBATCH LEXORA-BATCH
"""

import contextlib
import importlib.machinery
import importlib.util
import io
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import unittest.mock

ARRAY, SBATCH, BATCH = sys.argv[1:4]
del sys.argv[1:4]

loader = importlib.machinery.SourceFileLoader('lexora_array', ARRAY)
spec = importlib.util.spec_from_loader('lexora_array', loader)
la = importlib.util.module_from_spec(spec)
loader.exec_module(la)

TEXTS = [
    'Президент России провёл в Москве переговоры с канцлером Германии.',
    'Курс рубля снизился после решения Центрального банка.',
    'В Санкт-Петербурге открылся новый музей современного искусства.',
    'Сборная России по хоккею выиграла товарищеский матч.',
]


def corpus(n):
    """n request lines: line 5 is refused (not JSON), the last has no line end."""
    lines = []
    for i in range(1, n + 1):
        if i == 5:
            lines.append('{not json')
        else:
            lines.append(json.dumps({'requestId': 'doc-%d' % i, 'title': 'Новость %d' % i,
                                     'content': TEXTS[i % len(TEXTS)], 'isHTML': False},
                                    ensure_ascii=False))
    return ('\n'.join(lines)).encode()


def array(*args, env=None):
    return subprocess.run([ARRAY, *args], capture_output=True, text=True, env=env)


def task(d, shard, job):
    env = dict(os.environ, SLURM_ARRAY_TASK_ID=str(shard), SLURM_JOB_ID=str(job), SLURM_CPUS_ON_NODE='1')
    return subprocess.run(['bash', SBATCH, d, BATCH], env=env, capture_output=True, text=True)


def fixed_ids(answers):
    """The answers with the fresh id of a refused line (it has none) as "ID"."""
    return re.sub(rb'"requestId":"[0-9a-f-]{36}"', b'"requestId":"ID"', answers)


class CutTest(unittest.TestCase):
    def test_ranges_hold_whole_lines_and_cover_the_corpus(self):
        cases = [  # (corpus, lines per shard, lines in each shard)
            (b'', 2, []),
            (b'a\nb\nc\nd\n', 2, [2, 2]),
            (b'a\nb\nc\nd\ne', 2, [2, 2, 1]),
            (b'a\r\n\nb\r\nc', 3, [3, 1]),
            (b'\n\n\n', 1, [1, 1, 1]),
            (b'one line without end', 5, [1]),
        ]
        for chunk in (1, 3, la.CHUNK):  # chunk boundaries inside and between lines
            la.CHUNK = chunk
            for text, lines, counts in cases:
                with self.subTest(text=text, lines=lines, chunk=chunk):
                    got = list(la.cut(io.BytesIO(text), lines))
                    self.assertEqual([c for _, _, c in got], counts)
                    self.assertEqual(b''.join(text[a:b] for a, b, _ in got), text)
                    for a, b, c in got:
                        piece = text[a:b]
                        self.assertEqual(piece.count(b'\n') + (not piece.endswith(b'\n')), c)
        la.CHUNK = 1 << 20


class TasksAndJoinTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.addCleanup(self.tmp.cleanup)
        self.corpus = os.path.join(self.tmp.name, 'corpus.jsonl')
        with open(self.corpus, 'wb') as f:
            f.write(corpus(23))
        self.dir = os.path.join(self.tmp.name, 'array')
        self.out = os.path.join(self.tmp.name, 'joined.jsonl')

    def commands(self, scripts):
        """An environment whose PATH finds `scripts` (name: text) first."""
        bin_dir = os.path.join(self.tmp.name, 'bin')
        os.makedirs(bin_dir, exist_ok=True)
        for name, text in scripts.items():
            with open(os.path.join(bin_dir, name), 'w') as f:
                f.write(text)
            os.chmod(os.path.join(bin_dir, name), 0o755)
        return dict(os.environ, PATH=bin_dir + os.pathsep + os.environ['PATH'])

    def whole(self):
        return subprocess.run([BATCH, '-no-progress', '-workers', '1', self.corpus],
                              check=True, capture_output=True).stdout

    def test_join_after_a_killed_and_a_repeated_task_equals_one_run(self):
        r = array('split', self.corpus, self.dir, '--lines', '7')
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(array('split', self.corpus, self.dir, '--lines', '7').returncode, 0)
        self.assertNotEqual(array('split', self.corpus, self.dir, '--lines', '8').returncode, 0)
        # A task killed midway leaves only its temporary file.
        with open(la.answer_path(self.dir, 1) + '.tmp.100', 'w') as f:
            f.write('{"partial":\n')
        for shard in (0, 2, 3):
            r = task(self.dir, shard, 100)
            self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('line 5: bad_request', task(self.dir, 0, 101).stderr)  # run twice

        r = array('join', self.dir, self.out)
        self.assertEqual(r.returncode, 1)
        self.assertIn('shards without an answer: 1', r.stderr)
        self.assertFalse(os.path.exists(self.out))

        self.assertEqual(task(self.dir, 1, 102).returncode, 0)
        r = array('join', self.dir, self.out)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(self.out, 'rb') as f:
            self.assertEqual(fixed_ids(f.read()), fixed_ids(self.whole()))

    def test_join_refuses_an_answer_of_the_wrong_length(self):
        array('split', self.corpus, self.dir, '--lines', '20')  # 20 and 3 lines
        for shard, answers in ((0, b'{}\n' * 20), (1, b'{}\n{}\n{')):
            with open(la.answer_path(self.dir, shard), 'wb') as f:
                f.write(answers)
        r = array('join', self.dir, self.out)
        self.assertEqual(r.returncode, 1)
        self.assertIn('2 answers for 3 lines', r.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_an_answer_replaced_after_it_was_counted_is_counted_again(self):
        array('split', self.corpus, self.dir, '--lines', '20')  # 20 and 3 lines
        for again, failure in ((b'{"b":2}\n' * 3, None), (b'{}\n' * 2, '2 answers for 3 lines')):
            with self.subTest(again=again):
                for shard in (0, 1):
                    if os.path.exists(la.answer_path(self.dir, shard)):
                        os.unlink(la.answer_path(self.dir, shard))
                with open(la.answer_path(self.dir, 1), 'wb') as f:
                    f.write(b'{}\n' * 3)
                with la.Joined(self.dir, la.shards(self.dir), self.out) as joined:
                    joined.take()  # counts shard 1, appends nothing before shard 0
                    with open(la.answer_path(self.dir, 0), 'wb') as f:
                        f.write(b'{"a":1}\n' * 20)
                    path = la.answer_path(self.dir, 1)
                    with open(path + '.tmp.7', 'wb') as f:
                        f.write(again)
                    os.rename(path + '.tmp.7', path)
                    if failure:
                        with self.assertRaisesRegex(la.Failure, failure):
                            joined.finish()
                    else:
                        with contextlib.redirect_stdout(io.StringIO()):
                            joined.finish()
                        with open(self.out, 'rb') as f:
                            self.assertEqual(f.read(), b'{"a":1}\n' * 20 + again)

    def test_submit_takes_shards_neither_answered_nor_queued(self):
        log = os.path.join(self.tmp.name, 'sbatch.args')
        # squeue lists task 4 of job 41 (this directory's) and task 2 of job 99 (another's).
        env = self.commands({
            'sbatch': '#!/bin/sh\nprintf "%%s\\n" "$@" > %s\necho "42;cluster"\n' % log,
            'squeue': '#!/bin/sh\nprintf "41 4\\n99 2\\n"\n',
        })
        array('split', self.corpus, self.dir, '--lines', '3')  # shards 0-7
        with open(os.path.join(self.dir, 'jobs'), 'w') as f:
            f.write('41\n')
        for shard in (0, 1, 6):
            open(la.answer_path(self.dir, shard), 'w').close()
        r = array('submit', self.dir, '--batch', BATCH, '--', '--partition=big', env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('job 42, shards 2-3,5,7', r.stdout)
        with open(log) as f:
            args = f.read().split('\n')
        self.assertIn('--array=2-3,5,7', args)
        self.assertIn('--partition=big', args)
        with open(os.path.join(self.dir, 'jobs')) as f:
            self.assertEqual(f.read().split(), ['41', '42'])

        r = array('status', self.dir, env=env)
        self.assertEqual(r.returncode, 3)
        self.assertIn('8 shards: 3 answered, 1 queued, 4 missing (2-3,5,7)', r.stdout)

    def test_run_splits_resubmits_a_lost_shard_and_joins_in_input_order(self):
        # sbatch runs the tasks itself, last shard first; on the first
        # submission it loses shard 1, as a failed node would.
        calls = os.path.join(self.tmp.name, 'sbatch.calls')
        env = self.commands({
            'sbatch': """#!/bin/bash
set -e
echo "$2" >> %s
spec=${2#--array=}; script=${@: -3:1}; dir=${@: -2:1}; batch=${@: -1}
first=0; [[ $(wc -l < %s) == 1 ]] || first=1
for ((i = ${spec##*-}; i >= ${spec%%-*}; i--)); do
  [[ $first == 0 && $i == 1 ]] && continue
  SLURM_ARRAY_TASK_ID=$i SLURM_JOB_ID=7 SLURM_CPUS_ON_NODE=1 bash "$script" "$dir" "$batch" 2>/dev/null
done
echo 7
""" % (calls, calls),
            'squeue': '#!/bin/sh\n',
        })
        r = array('run', self.dir, self.out, '--corpus', self.corpus, '--lines', '6',  # shards 0-3
                  '--batch', BATCH, env=env)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(calls) as f:
            self.assertEqual(f.read().split(), ['--array=0-3', '--array=1'])
        with open(self.out, 'rb') as f:
            self.assertEqual(fixed_ids(f.read()), fixed_ids(self.whole()))
        self.assertEqual([n for n in os.listdir(self.tmp.name) if '.tmp.' in n], [])

    def test_wait_sees_answers_arrive_while_it_sleeps(self):
        # The tasks of job 41 stay queued; their answers come one by one,
        # renamed into place as a task does it.
        env = self.commands({'squeue': '#!/bin/sh\necho "41 0-3"\n'})
        array('split', self.corpus, self.dir, '--lines', '7')  # shards 0-3
        with open(os.path.join(self.dir, 'jobs'), 'w') as f:
            f.write('41\n')

        def answer():
            for shard in (2, 0, 3, 1):
                time.sleep(0.05)
                path = la.answer_path(self.dir, shard)
                with open(path + '.tmp.41', 'w') as f:
                    f.write('{}\n')
                os.rename(path + '.tmp.41', path)

        tasks = threading.Thread(target=answer)
        tasks.start()
        with unittest.mock.patch.dict(os.environ, PATH=env['PATH']):
            self.assertTrue(la.wait(self.dir, 60))
        tasks.join()


if __name__ == '__main__':
    unittest.main()
