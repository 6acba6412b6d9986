// The status line and one client's answer, laid out as the C++ code made it for showing:
// the release and how it matched, the sources, the server's verdicts, the hints and next
// steps, the facts, the files read, the problems and the JSON line. A text cut because it is
// long shows where it was cut. Also the elements the list's lines and the numbers looked up
// are made of.
'use strict';

self.l2biPage.view = (() => {
  const page = self.l2biPage;
  const byId = (id) => document.getElementById(id);
  // Moved between the next step that names it and the other actions, so held here.
  const entryButton = byId('copy-entry');

  function showStatus(sentence, isError) {
    const status = byId('status');
    status.textContent = sentence;
    status.classList.toggle('error', Boolean(isError));
  }

  function showError(sentence) {
    byId('result').hidden = true;
    byId('clients').hidden = true;
    page.current = null;
    showStatus(sentence, true);
  }

  // A result has arrived: the live region says `sentence` (the release and the protocol),
  // focus moves to the heading `headingId` and the page brings it into view.
  function arrived(sentence, headingId) {
    if (sentence) showStatus(sentence);
    performance.measure('l2bi-result', 'l2bi-handover');
    const heading = byId(headingId);
    heading.focus({preventScroll: true});
    const top = heading.closest('section').getBoundingClientRect().top;
    if (top < 0 || top > window.innerHeight / 2) {
      heading.closest('section').scrollIntoView({block: 'start'});
    }
  }

  // The lines above a heading brought into view may since have grown shorter (the status line
  // that named a long place now says the summary): while the heading still has the focus, its
  // section is brought back to the top of the screen rather than left cut off above it.
  function keptInView(headingId) {
    const heading = byId(headingId);
    if (document.activeElement !== heading) return;
    if (heading.closest('section').getBoundingClientRect().top < 0) {
      heading.closest('section').scrollIntoView({block: 'start'});
    }
  }

  // A text as the C++ code gives it: its start, and when it was cut, what follows the cut.
  function put(element, shown) {
    element.append(shown.text);
    if (shown.more) {
      const more = document.createElement('span');
      more.className = 'cut';
      more.textContent = shown.more;
      element.append(more);
    }
    return element;
  }

  function element(tag, className, content) {
    const made = document.createElement(tag);
    if (className) made.className = className;
    if (content !== undefined) made.textContent = content;
    return made;
  }

  // A source of a release, a link when it begins with an address (opened in a tab of its own;
  // this page itself asks nothing of it).
  function source(shown) {
    const item = document.createElement('li');
    if (shown.address === null) {
      item.textContent = shown.text;
      return item;
    }
    const link = element('a', '', shown.address);
    link.href = shown.address;
    link.target = '_blank';
    link.rel = 'noopener noreferrer';
    item.append(link, shown.text.slice(shown.address.length));
    return item;
  }

  function sources(candidate) {
    const list = element('ul');
    list.append(...candidate.sources.map(source));
    const details = element('details', 'sources');
    details.append(element('summary', '', candidate.sourcesTitle), list);
    return details;
  }

  // The answer for one client, as the C++ code made it for showing; `pending` says what is
  // still on its way.
  function showAnswer(now, pending) {
    const {shown, problem, json, infoTxt, entry} = now;
    page.current = now;
    const release = shown.release;
    const heading = byId('release-heading');
    heading.textContent = release.heading;
    heading.classList.toggle('unsettled', !release.settled);
    byId('release-sentence').textContent = release.sentence;
    byId('release-sentence').hidden = release.sentence === '';
    const why = byId('release-why');
    why.replaceChildren();
    byId('candidates').replaceChildren();
    if (release.settled) {
      why.append(element('span', 'reason', release.candidates[0].reason),
        sources(release.candidates[0]));
    } else {
      byId('candidates').append(...release.candidates.map((candidate) => {
        const item = document.createElement('li');
        item.append(element('span', 'candidate-title', candidate.title),
          element('span', 'reason', candidate.reason), sources(candidate));
        return item;
      }));
    }
    byId('ruled-out-block').hidden = release.ruledOut.length === 0;
    byId('ruled-out').replaceChildren(...release.ruledOut.map((ruledOut) => {
      const item = document.createElement('li');
      item.append(element('span', 'candidate-title', ruledOut.name),
        element('span', 'reason', ruledOut.reason));
      return item;
    }));
    byId('server-block').hidden = shown.servers.length === 0;
    byId('server-verdicts').replaceChildren(...shown.servers.map((server) =>
      element('li', server.accepts === null ? '' : server.accepts ? 'accepts' : 'refuses', server.text)));
    byId('hints-block').hidden = shown.hints.length === 0;
    byId('hints').replaceChildren(...shown.hints.map((hint) => element('li', '', hint)));
    const steps = shown.nextSteps.map((step) => element('li', '', step));
    byId('next-steps').replaceChildren(...steps);
    // "Copy catalogue entry" stands with the step that says what it gives, else with the others.
    if (shown.entryStep >= 0) steps[shown.entryStep].append(' ', entryButton);
    else byId('copy-json').after(entryButton);
    byId('facts').replaceChildren(...shown.facts.map((fact) => {
      const row = element('div', 'fact');
      row.dataset.key = fact.key;
      row.dataset.state = fact.state;
      const value = document.createElement('dd');
      // The problem that stopped a missing fact stands in its place.
      if (fact.cause) put(value.appendChild(element('span', 'cause')), fact.cause);
      else put(value, fact.text);
      row.append(element('dt', '', fact.label), value);
      return row;
    }));
    byId('files-read').replaceChildren(...shown.files.map((file) => put(element('li'), file)));
    const problems = byId('problems');
    problems.replaceChildren(...shown.problems.map((shownProblem) => put(element('li'), shownProblem)));
    if (shown.noProblems) problems.append(element('li', 'none', shown.noProblems));
    byId('download').disabled = infoTxt === null;
    byId('copy-json').disabled = json === null;
    byId('copy-entry').disabled = entry === null;
    byId('action-note').textContent = problem !== '' ? problem : shown.actionNote;
    const details = byId('json').parentElement;
    details.hidden = shown.jsonLine === null;
    byId('json').replaceChildren();
    if (shown.jsonLine !== null) put(byId('json'), shown.jsonLine);
    // Busy, for assistive technology, while facts are still on their way.
    byId('result').setAttribute('aria-busy', String(pending.digests || pending.heads > 0));
    byId('result').hidden = false;
  }

  return {showStatus, showError, put, element, sources, showAnswer, arrived, keptInView};
})();
