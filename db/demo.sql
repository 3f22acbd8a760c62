-- Demo company for trying the program: log in as demo / demo.
SET NAMES utf8mb4;

INSERT INTO cliente (codigo, fantasia, cnpj, usuario, senha, fone_whatsap,
                     cloudinary_url, cloudinary_apikey, cloudinary_preset,
                     disparos_quebra, disparos_tempo_quebra, disparos_tempo, diretorio_imagem)
VALUES (1, 'Padaria Pão Quente', '12.345.678/0001-90', 'demo', md5('demo'), '(11) 98765-4321',
        '', '', '', 5, 1, 3, '');

INSERT INTO midia (codigo, url, arquivo) VALUES
  (1, 'https://picsum.photos/id/292/600/400.jpg', 'paes.jpg');

-- Campaign 3: two active message rows, one with a picture.
-- Campaign 2: finished. Campaign 4: paused.
INSERT INTO whatsap_disparo (codigo, campanha, data, imagem, titulo, texto, hora, status, uf,
                             usuario, empresa, tipo, texto_link, lista, disparador) VALUES
  (1, 2, '2026-11-02', '', 'Feriado de Finados',
   'Abriremos das 7h às 12h no feriado.', '08:00:00', 'E', 'SP', 1, 1, 1, '', 'Clientes fiéis', 1),
  (2, 3, '2026-12-10', '1', 'Promoção de Natal',
   'Panetone artesanal com 20% de desconto até o dia 24.<br>Encomende já!', '09:30:00', 'A', 'SP',
   1, 1, 1, '', 'Todos os clientes', 1),
  (3, 3, '2026-12-10', '', 'Café da manhã especial',
   'Cesta de café da manhã com entrega grátis no bairro.', '09:30:00', 'A', 'SP',
   1, 1, 1, '', 'Todos os clientes', 1),
  (4, 4, '2026-12-12', '', 'Aulas de confeitaria',
   'Inscrições abertas para as aulas de janeiro.', '14:00:00', 'U', 'SP', 1, 1, 1, '',
   'Alunos', 1);

INSERT INTO whatsap_contatos (codigo, nome, telefone, id_whatsap, whatsapp, ativo) VALUES
  (1, 'Ana Souza', '(11) 93456-7890', '', 'S', 'S'),
  (2, 'Bruno Lima', '11 98888-1234', '', 'S', 'S'),
  (3, 'Carla Dias', '+5511 97777-0001', '', 'S', 'S'),
  (4, 'Daniel Rocha', '11977770002', '', 'S', 'S'),
  (5, 'Eduarda Alves', '(21) 3222-4455', '', 'S', 'S'),
  (6, 'Fábio Nunes', '(11) 96666-0003', '', 'S', 'S'),
  (7, 'Gabriela Reis', '011 95555-0004', '', 'S', 'S'),
  (8, 'Heitor Campos', '(11)94444-0005', '', 'S', 'S'),
  (9, 'Isabela Moura', '11 9 3333-0006', '', 'S', 'S'),
  (10, 'João Pedro', '(19) 99222-0007', '', 'S', 'S'),
  (11, 'Karina Teles', '(11) 98111-0008', '', 'S', 'S'),
  (12, 'Lucas Prado', '(11) 97000-0009', '', 'S', 'S'),
  (13, 'Mariana Costa', '(11) 96000-0010', '', 'S', 'S'),
  (14, 'Nicolas Pires', '(11) 95000-0011', '', 'S', 'S'),
  (15, 'Olívia Santos', '(11) 94000-0012', '', 'S', 'S'),
  (16, 'Paulo Mendes', '(11) 93000-0013', '11930000013', 'S', 'S'),
  (17, 'Quitéria Luz', '(11) 92000-0014', '11920000014', 'S', 'S'),
  (18, 'Rafael Gomes', '(11) 91000-0015', '', 'S', 'N'),
  (19, 'Sofia Martins', '(11) 3000-0016', '', 'N', 'S'),
  (20, 'Tiago Barros', '12', '', 'S', 'S');

-- Campaign 3 reaches contacts 1-20; 16 and 17 already went out, 18 is inactive and 19 has
-- no WhatsApp, so a dispatch finds 16 pending contacts. Campaign 2 reached 1-5 before.
INSERT INTO whatsap_disparo_contatos (disparo, contato, enviado, data, hora) VALUES
  (2, 1, 'N', NULL, NULL), (3, 2, 'N', NULL, NULL), (2, 3, 'N', NULL, NULL),
  (3, 4, 'N', NULL, NULL), (2, 5, 'N', NULL, NULL), (3, 6, 'N', NULL, NULL),
  (2, 7, 'N', NULL, NULL), (3, 8, 'N', NULL, NULL), (2, 9, 'N', NULL, NULL),
  (3, 10, 'N', NULL, NULL), (2, 11, 'N', NULL, NULL), (3, 12, 'N', NULL, NULL),
  (2, 13, 'N', NULL, NULL), (3, 14, 'N', NULL, NULL), (2, 15, 'N', NULL, NULL),
  (3, 16, 'S', '2026-12-11', '10:00:00'), (2, 17, 'S', '2026-12-11', '10:00:05'),
  (3, 18, 'N', NULL, NULL), (2, 19, 'N', NULL, NULL), (3, 20, 'N', NULL, NULL),
  (1, 1, 'S', '2026-11-01', '08:00:00'), (1, 2, 'S', '2026-11-01', '08:00:05'),
  (1, 3, 'C', '2026-11-01', '08:00:10'), (1, 4, 'S', '2026-11-01', '08:00:15'),
  (1, 5, 'S', '2026-11-01', '08:00:20'),
  (4, 6, 'N', NULL, NULL), (4, 7, 'N', NULL, NULL), (4, 8, 'S', '2026-12-12', '14:00:00');
