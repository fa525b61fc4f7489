// A small multipart/form-data reader: enough for the upload endpoint, strict
// about the framing so a malformed body is a 400 and not a guess.

export function boundaryOf(contentType) {
  const match = /^multipart\/form-data;\s*boundary=(?:"([^"]+)"|([^\s;]+))/i.exec(contentType ?? '');
  return match ? match[1] ?? match[2] : null;
}

function parseHeaders(text) {
  const headers = {};
  for (const line of text.split('\r\n')) {
    const colon = line.indexOf(':');
    if (colon <= 0) return null;
    headers[line.slice(0, colon).trim().toLowerCase()] = line.slice(colon + 1).trim();
  }
  return headers;
}

function dispositionParam(disposition, name) {
  const match = new RegExp(`;\\s*${name}="([^"]*)"`).exec(disposition);
  return match ? match[1] : null;
}

/**
 * Parts of a multipart body, each { name, filename, type, data } with data a Buffer;
 * null when the body is not framed by the boundary.
 */
export function parseMultipart(body, boundary) {
  const delimiter = Buffer.from(`--${boundary}`);
  const parts = [];
  let start = body.indexOf(delimiter);
  if (start !== 0) return null;
  for (;;) {
    const afterDelimiter = start + delimiter.length;
    if (body.subarray(afterDelimiter, afterDelimiter + 2).toString() === '--') return parts;
    if (body.subarray(afterDelimiter, afterDelimiter + 2).toString() !== '\r\n') return null;
    const headerEnd = body.indexOf('\r\n\r\n', afterDelimiter + 2);
    if (headerEnd === -1) return null;
    const headers = parseHeaders(body.subarray(afterDelimiter + 2, headerEnd).toString('utf8'));
    if (headers === null || !headers['content-disposition']) return null;
    const next = body.indexOf(Buffer.concat([Buffer.from('\r\n'), delimiter]), headerEnd + 4);
    if (next === -1) return null;
    const disposition = headers['content-disposition'];
    parts.push({
      name: dispositionParam(disposition, 'name'),
      filename: dispositionParam(disposition, 'filename'),
      type: headers['content-type'] ?? null,
      data: body.subarray(headerEnd + 4, next),
    });
    start = next + 2;
  }
}
